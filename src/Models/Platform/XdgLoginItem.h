#pragma once

#include "Platform/LoginItem.h"

// The login item as an XDG autostart entry, "quessabrin.desktop" in the
// user's autostart folder. It counts as registered while the file is there
// and does not say Hidden=true (how session settings switch an entry off).
class XdgLoginItem : public LoginItem {
public:
    // `autostartDir` empty: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    // `executable` empty: this program.
    explicit XdgLoginItem(QString autostartDir = {}, QString executable = {});

    LoginItemStatus status() const override;
    std::optional<QString> setEnabled(bool enabled) override;

    QString filePath() const { return m_file; }
    static QString defaultAutostartDir();
    // The entry's content for `executable`; pure.
    static QByteArray desktopEntry(const QString& executable);
    // `path` as one argument of an Exec line (quoted, escaped for the
    // desktop-entry string rules, "%" doubled); pure.
    static QString execArgument(const QString& path);

private:
    QString m_dir;
    QString m_file;
    QString m_executable;
};
