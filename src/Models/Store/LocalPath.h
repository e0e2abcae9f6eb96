#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// File-system paths are bytes; QString is Unicode. A path whose bytes are
// not valid UTF-8 (an old archive's Latin-1 name) would lose those bytes to
// U+FFFD in QFile::decodeName and no longer name its file. Here each byte
// that is not part of valid UTF-8 is kept as one code unit in U+DC80-U+DCFF
// (a lone low surrogate, which valid UTF-8 never gives), so the text shows
// the rest of the name and turns back into exactly the bytes it came from.
namespace LocalPath {

QString fromBytes(const QByteArray& bytes);
QByteArray toBytes(const QString& path);

// The path of a local file URL with its bytes as the URL encodes them.
QString fromUrl(const QUrl& url);

// A path in a form any text channel carries (the session bus takes UTF-8
// only): the path itself when it is valid UTF-8, else a file URL of its
// bytes. fromTransport takes both forms; a path never begins with "file:"
// because paths handed over are absolute.
QString toTransport(const QString& path);
QString fromTransport(const QString& text);

} // namespace LocalPath
