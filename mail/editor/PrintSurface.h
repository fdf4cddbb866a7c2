#pragma once
// The printer as the message printing draws on it: a page measured in twips with a current position,
// one font at a time, text measured and printed line by line, straight lines, new pages and the end
// of the job. QtPrintSurface puts it on a QPrinter (the program's current printer); tests wrap it to
// see every step.
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <memory>
#include <string>

class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    virtual double Width() const = 0;    // page width, twips
    virtual double Height() const = 0;   // page height, twips
    virtual void SetFont(const std::string& name, double points, bool bold) = 0;
    virtual void SetFontSize(double points) = 0;
    virtual void SetBold(bool bold) = 0;
    virtual double TextWidth(const std::string& text) const = 0;
    virtual double TextHeight(const std::string& text) const = 0;
    // Prints the text at the current position; the position moves to its right end, or, with
    // endLine, to the start of the next line (x 0, y one line lower).
    virtual void Print(const std::string& text, bool endLine) = 0;
    virtual void Line(double x1, double y1, double x2, double y2) = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;

    double CurrentX = 0;
    double CurrentY = 0;
};

// A print job on the program's current printer (a PDF file when it has an output file).
class QtPrintSurface : public PrintSurface {
public:
    QtPrintSurface();
    ~QtPrintSurface() override;
    bool Ok() const { return ok_; }
    double Width() const override;
    double Height() const override;
    void SetFont(const std::string& name, double points, bool bold) override;
    void SetFontSize(double points) override;
    void SetBold(bool bold) override;
    double TextWidth(const std::string& text) const override;
    double TextHeight(const std::string& text) const override;
    void Print(const std::string& text, bool endLine) override;
    void Line(double x1, double y1, double x2, double y2) override;
    void NewPage() override;
    void EndDoc() override;

private:
    void ApplyFont();
    QPrinter printer_;
    QPainter painter_;
    QFont font_;
    bool ok_ = false;
    bool ended_ = false;
};
