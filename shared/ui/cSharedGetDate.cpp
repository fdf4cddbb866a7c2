/*
 * Shows a fresh date dialog and returns its date, or the dialog's zero date when cancelled.
 */
#include "shared/ui/cSharedGetDate.h"

#include "shared/ui/fSHAREDGetDate.h"

QDate cSharedGetDate::GetDate(const std::string& Title, const QDate& DefaultDate) {
    fSHAREDGetDate dlg;
    QDate result = dlg.GetDate(Title, DefaultDate);
    if (dlg.Cancelled) result = fSHAREDGetDate::ZeroDate();
    return result;
}
