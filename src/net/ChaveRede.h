#pragma once

#include <QByteArray>
#include <QString>

// The shop network key: shared by the serving station and its terminals,
// it authenticates and encrypts every station connection (TLS with a
// pre-shared key). Shown as 28 characters of an alphabet without 0/O or
// 1/I/L look-alikes, in groups of four, so that it can be typed on a keypad.
// It lives only in an owner-only file in the data folder.
namespace ChaveRede {

inline constexpr int kCaracteres = 28; // about 138 random bits
inline const char kFicheiro[] = "rede_chave.txt";

// A new random key, in its normal form (28 characters, no separators).
QString gerar();
// Upper case, separators and blanks dropped; empty when it is not a key.
QString normalizar(const QString &texto);
// Groups of four separated by "-", for reading aloud or copying.
QString formatar(const QString &chave);
// The TLS pre-shared key derived from a normal-form key.
QByteArray psk(const QString &chave);

QString caminho(const QString &pastaDados);
// Reads the stored key; empty with erro when it is absent or refused.
QString ler(const QString &pastaDados, QString *erro = nullptr);
// Stores a key owner-only, replacing the previous one.
bool gravar(const QString &pastaDados, const QString &chave, QString *erro = nullptr);
// The stored key, or a new one made and stored when there is none.
QString obterOuCriar(const QString &pastaDados, QString *erro = nullptr);

} // namespace ChaveRede
