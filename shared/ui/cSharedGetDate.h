#pragma once
// One call that asks for a date in a fresh date dialog.
#include <QDate>
#include <string>

class cSharedGetDate {
public:
    // The date entered, or the zero date (30 December 1899) when the user cancelled.
    QDate GetDate(const std::string& Title, const QDate& DefaultDate);
};
