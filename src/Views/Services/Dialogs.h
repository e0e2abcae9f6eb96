#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QSettings;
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
    struct SaveRequest {
        QString suggestedName;
        // The types offered, the first one chosen ("JSON (*.json)"); a name
        // typed without an extension gets the chosen type's. Empty: any file.
        QStringList nameFilters;
        // A line of explanation in the chooser; none when empty.
        QString message;

        bool operator==(const SaveRequest&) const = default;
    };
    // A path to save to, the request's name proposed.
    virtual void chooseSavePath(
        QWidget* parent, const SaveRequest& request, std::function<void(const QString&)> chosen)
        = 0;
    // A failure, its text shown verbatim.
    virtual void showError(QWidget* parent, const QString& text) = 0;

    // Qt's file dialogs and message boxes.
    static Dialogs& platform();
    // Sets up the capture chooser as `request` asks: Qt's own dialog with the
    // message below the file list, at the size `settings` remembers, else at
    // one where every column of the file list shows whole. The size and the
    // columns the user leaves it with are remembered there when it closes.
    static void configureOpen(
        QFileDialog& dialog, const OpenRequest& request, std::shared_ptr<QSettings> settings);
    // Sets up a save chooser as `request` asks. With a message the dialog is
    // Qt's own, which has room for it below the file list.
    static void configureSave(QFileDialog& dialog, const SaveRequest& request);
};
