#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QWidget;

// The file choosers and message boxes of the shell's commands, behind one
// interface so tests answer them. Every dialog is window-modal and opened
// with open(): the answer arrives later through the callback, on the GUI
// thread, and a cancelled chooser never calls it.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    struct OpenRequest {
        QString title;
        QString message;
    };
    // One or more existing files (no folders, any type), in the chooser's order.
    virtual void chooseFiles(
        QWidget* parent, const OpenRequest& request, std::function<void(const QStringList&)> chosen)
        = 0;
    // A path to save to, `suggestedName` proposed.
    virtual void chooseSavePath(
        QWidget* parent, const QString& suggestedName, std::function<void(const QString&)> chosen)
        = 0;
    // The same, offering files of one type (`nameFilter`, e.g. "JSON (*.json)");
    // by default any file.
    virtual void chooseSavePathOfType(QWidget* parent, const QString& suggestedName,
        const QString& nameFilter, std::function<void(const QString&)> chosen)
    {
        (void)nameFilter;
        chooseSavePath(parent, suggestedName, std::move(chosen));
    }
    // A failure, its text shown verbatim.
    virtual void showError(QWidget* parent, const QString& text) = 0;

    // Qt's file dialogs and message boxes.
    static Dialogs& platform();
};
