/*
 * Builds Qt's file choosers and warning boxes behind the Dialogs interface. Each call allocates a
 * dialog, joins a chooser's selection signal to the caller's callback, opens the dialog without
 * blocking and returns, so an answer arrives later from the event loop. The single shared object
 * holds no state and keeps no pointer to an open dialog.
 */
#include "Shell/Dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace {

class PlatformDialogs final : public Dialogs {
public:
    void chooseFiles(
        QWidget* parent, const OpenRequest& request, std::function<void(const QStringList&)> chosen) override
    {
        auto* dialog = new QFileDialog(parent, request.title);
        // The dialog frees itself once closed, whether accepted or cancelled; without this it
        // would stay in memory until its parent went, or for good with a null parent.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog, so the message can sit in it: a line below the
        // file list, as the chooser has no message line of its own.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // If the layout is not a grid, the message is left out and the chooser still opens.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(request.message, dialog);
            message->setObjectName(QStringLiteral("chooser.message"));
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            // Row numbers start at 0, so rowCount() is the first free row; the label spans every
            // column there.
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
        // The dialog owns the connection, so the callback is freed with it; a cancel emits no
        // filesSelected.
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
            [chosen = std::move(chosen)](const QStringList& files) { chosen(files); });
        dialog->open();
    }

    void chooseSavePath(
        QWidget* parent, const QString& suggestedName, std::function<void(const QString&)> chosen) override
    {
        auto* dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(suggestedName);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
            [chosen = std::move(chosen)](const QString& file) { chosen(file); });
        dialog->open();
    }

    void chooseSavePathOfType(QWidget* parent, const QString& suggestedName, const QString& nameFilter,
        std::function<void(const QString&)> chosen) override
    {
        auto* dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(nameFilter);
        dialog->selectFile(suggestedName);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
            [chosen = std::move(chosen)](const QString& file) { chosen(file); });
        dialog->open();
    }

    void showError(QWidget* parent, const QString& text) override
    {
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Quessabrin"), text, QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Under Qt's automatic format, a text holding "<b>" could be rendered as markup.
        box->setTextFormat(Qt::PlainText);
        box->open();
    }
};

} // namespace

Dialogs& Dialogs::platform()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // good.
    static PlatformDialogs dialogs;
    return dialogs;
}
