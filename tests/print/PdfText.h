#pragma once

// A PDF file read back as text by pdftotext (poppler-utils), and a GUI application for the
// painter's fonts, on the offscreen platform.
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

inline bool HavePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

// The text of the whole file, or of a band of every page (x and width in points of the A4
// page, 595 wide).
inline QString PdfText(const QString& path, int x = -1, int width = 0) {
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (x >= 0)
        args << QStringLiteral("-x") << QString::number(x) << QStringLiteral("-y") << QStringLiteral("0")
             << QStringLiteral("-W") << QString::number(width) << QStringLiteral("-H") << QStringLiteral("842");
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Without any blank: wrapping puts line ends where the text had spaces, or none.
inline QString Squeezed(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).remove(blanks);
}

// The label and value columns of the printed pages, as the layout places them.
constexpr int kLabelBandX = 0, kLabelBandWidth = 283;
constexpr int kValueBandX = 283, kValueBandWidth = 312;

class PrintEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "test_print";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};
