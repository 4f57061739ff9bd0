#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

class QSerialPort;

// Dialog06 (ASEP/UWE) point-of-sale dialogue over RS-232, used by
// BalancaManager::lerPeso for the protocol "asep_dialog06": open a weighing
// with record 01, poll until record 02 brings the weight in grams, answer
// the scale's checksum challenge (record 11 / record 10) and ask for the
// status (record 08 / record 09) when the scale refuses.
namespace BalancaManager {

bool lerPesoDialog06(const QString &destino, double *peso, QString *erro, int timeoutMs);

// Reply time limit: timeoutMs when above 800, else 800 ms.
int limiteRespostaDialog06(int timeoutMs);

// Writes, flushes and waits at most 200 ms for the bytes to leave.
void enviarMensagem(QSerialPort &porta, const QByteArray &bytes);
// One reply: a lone ACK or NAK, or bytes up to an ETX; whatever arrived when
// limiteMs runs out.
QByteArray lerResposta(QSerialPort &porta, int limiteMs);
// Answers a record 11 in resposta with at most tentativas re-entries.
bool handshakeChecksum(QSerialPort &porta, const QByteArray &resposta, int limiteMs, QString *erro, int tentativas);
QByteArray bytesEotEnq();
int valorHex(char c);
// EOT STX "10" ESC, C1 rotl z1, C2 rotr z2, C3 rotl z1, C4 rotr z2 as hex4,
// ETX; the words are 0000 while the constants are not configured.
QByteArray mensagem10(int z1, int z2);
QByteArray hex4(quint16 v);

// The four handshake constants C1..C4, fixed by the scale's Dialog06
// documentation for the answering software and the same in every
// installation. Each is the setting "dialog06/cN" of the settings store (four
// hexadecimal digits) when that reads as a 16-bit value, else the N-th word
// of the build's TARVELO_DIALOG06_CONSTANTES ("C1,C2,C3,C4"). Empty when one
// of the four has neither: a weighing then stops before anything is sent.
std::optional<std::array<quint16, 4>> constantesHandshakeDialog06();
// The same, with daCompilacao standing for the build's value.
std::optional<std::array<quint16, 4>> constantesHandshakeDialog06(const QString &daCompilacao);

} // namespace BalancaManager
