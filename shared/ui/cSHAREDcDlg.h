#pragma once
// The dialog object: set its properties, call one Show operation, read the outcome from the same
// properties. A dialog that ends without a choice, or fails, comes back as an error (see the Show
// operations); errors carry a source, kept in LastErrorSource() after a failed Show.
//
// The hook events are declared for the callers that connect to them, but no dialog installs a hook,
// so they are never raised. Their signals carry an "Event" suffix because the methods that raise
// them have the same names.
#include <QFont>
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "shared/ui/mSHAREDPrinters.h"

class cSHAREDcDlgG;
class QWidget;

class cSHAREDcDlg : public QObject {
    Q_OBJECT
public:
    explicit cSHAREDcDlg(QObject* parent = nullptr);
    ~cSHAREDcDlg() override;

    // Error numbers and texts of the Show operations.
    static constexpr long kCancelError = 20001;           // "User selected cancel."
    static constexpr long kPrinterCancelled = 24000;      // "Cancelled"
    static constexpr long kInvalidHelpCommand = 13705;
    static constexpr long kDialogErrorBase = 13450;       // Or'ed with the dialog's extended error

    // ---- receivers of the hook procedure (never called: no hook is installed)
    void WMCommand(long hDlg, long& wParam, long& lParam);
    void DialogClose();
    long TypeChange(long hDlg);
    long InitDialog(long hDlg);
    long FileChange(long hDlg);
    long FolderChange(long hDlg);
    bool ConfirmOK();

    // Splits Filename, as a multiple selection leaves it, into the folder and the names. sFiles is the
    // 1-based list held 0-based: sFiles[0] is element 1; iFileCount is its length.
    void ParseMultiFileName(std::string& sDir, std::vector<std::string>& sFiles, long& iFileCount);
    void CentreDialog(long hDlg, QWidget* oCentreTo);
    void GetDialogSize(long hDlg, long& lL, long& lT, long& lW, long& lH);
    void SetHelpPosition(long x, long y, long DX, long dy, long eWindowType);

    // ---- properties
    bool CancelError() const { return cancelError_; }
    void setCancelError(bool v) { cancelError_ = v; }
    const std::string& Filename() const { return filename_; }
    void setFilename(const std::string& v) { filename_ = v; }
    const std::string& Filter() const { return filter_; }
    void setFilter(const std::string& v) { filter_ = v; }
    long FilterIndex() const { return filterIndex_; }
    void setFilterIndex(long v) { filterIndex_ = v; }
    long Color() const { return color_; }
    void setColor(long v) { color_ = v; }
    long Copies() const { return copies_; }
    void setCopies(long v) { copies_ = v; }
    const std::string& DefaultExt() const { return defaultExt_; }
    void setDefaultExt(const std::string& v) { defaultExt_ = v; }
    const std::string& DialogTitle() const { return dialogTitle_; }
    void setDialogTitle(const std::string& v) { dialogTitle_ = v; }
    long flags() const { return flags_; }
    void setFlags(long v) { flags_ = v; }
    bool FontBold() { return Font().bold(); }
    void setFontBold(bool v) { FontRef().setBold(v); }
    bool FontItalic() { return Font().italic(); }
    void setFontItalic(bool v) { FontRef().setItalic(v); }
    std::string Fontname();
    void setFontname(const std::string& v);
    long FontSize();
    void setFontSize(long v) { FontRef().setPointSize(int(v)); }
    bool FontStrikethru() { return Font().strikeOut(); }
    void setFontStrikethru(bool v) { FontRef().setStrikeOut(v); }
    bool FontUnderline() { return Font().underline(); }
    void setFontUnderline(bool v) { FontRef().setUnderline(v); }
    const QFont& Font() { return FontRef(); }
    void setFont(const QFont& v) { font_ = v; }
    long FontColor() const { return fontColor_; }
    void setFontColor(long v) { fontColor_ = v; }
    long FromPage() const { return fromPage_; }
    void setFromPage(long v) { fromPage_ = v; }
    long hWnd() const { return hWnd_; }
    void setHWnd(long v) { hWnd_ = v; }
    long HelpCommand() const { return helpCommand_; }
    void setHelpCommand(long v) { helpCommand_ = v; }
    const std::string& HelpContext() const { return helpContext_; }
    void setHelpContext(const std::string& v) { helpContext_ = v; }
    const std::string& Helpfile() const { return helpfile_; }
    void setHelpfile(const std::string& v) { helpfile_ = v; }
    const std::string& HelpKey() const { return helpKey_; }
    void setHelpKey(const std::string& v) { helpKey_ = v; }
    const std::string& InitDir() const { return initDir_; }
    void setInitDir(const std::string& v) { initDir_ = v; }
    long Max() const { return max_; }
    void setMax(long v) { max_ = v; }
    long MaxFileSize() const { return maxFileSize_; }
    void setMaxFileSize(long v) { maxFileSize_ = v; }
    long Min() const { return min_; }
    void setMin(long v) { min_ = v; }
    const std::optional<mSHAREDPrinters::PrinterRef>& Object() const { return object_; }
    void setObject(std::optional<mSHAREDPrinters::PrinterRef> v) { object_ = std::move(v); }
    int PrinterDefault() const { return printerDefault_; }
    void setPrinterDefault(int v) { printerDefault_ = v; }
    long ToPage() const { return toPage_; }
    void setToPage(long v) { toPage_ = v; }
    const std::string& FileTitle() const { return fileTitle_; }
    void setFileTitle(const std::string& v) { fileTitle_ = v; }
    long CustomColor(int i);
    void setCustomColor(int i, long v);
    long hInstance() const { return hInstance_; }
    void setHInstance(long v) { hInstance_ = v; }
    long TemplateName() const { return templateName_; }
    void setTemplateName(long v) { templateName_ = v; }

    // ---- the dialogs
    Result<void> ShowOpen();
    Result<void> ShowSave();
    Result<void> ShowColor();
    Result<void> ShowFont();
    Result<void> ShowPrinter();
    Result<void> ShowHelp();
    // Dialog templates cannot be loaded here: hInstance becomes 0, as after a failed load.
    void cdLoadLibrary(const std::string& DllName);
    void cdFreeLibrary();

    // The source of the error the last failed Show operation gave.
    const std::string& LastErrorSource() const { return lastErrorSource_; }
    // The program's file name without extension followed by ".cSHAREDcDlg".
    static std::string ErrorSource();

signals:
    void InitDialogEvent(long hDlg);
    void FileChangeEvent(long hDlg);
    void FolderChangeEvent(long hDlg);
    void DialogOK(bool& bCancel);
    void TypeChangeEvent(long hDlg);
    void DialogCloseEvent();
    void WMCommandEvent(long hDlg, long& wParam, long& lParam);

private:
    cSHAREDcDlgG& Layer();
    QFont& FontRef();
    Result<void> RaiseDialogError();
    Result<void> Fail(long number, const std::string& description, const std::string& source);

    std::unique_ptr<cSHAREDcDlgG> layer_;
    bool fileDialog_ = false;
    long hDC_ = 0;
    bool hook_ = false;  // nothing sets it: the dialogs run without a hook
    std::string lastErrorSource_;

    bool cancelError_ = false;
    std::string filename_, filter_;
    long filterIndex_ = 1;
    long color_ = 0;
    long copies_ = 0;
    std::string defaultExt_, dialogTitle_;
    long flags_ = 0;
    std::optional<QFont> font_;
    long fontColor_ = 0;
    long fromPage_ = 0, toPage_ = 0;
    long hWnd_ = 0;
    long helpCommand_ = 0;
    std::string helpContext_, helpfile_, helpKey_, initDir_;
    long max_ = 0, min_ = 0, maxFileSize_ = 0;
    std::optional<mSHAREDPrinters::PrinterRef> object_;
    int printerDefault_ = 0;
    std::string fileTitle_;
    long hInstance_ = 0, templateName_ = 0;
};
