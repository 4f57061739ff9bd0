#pragma once

#include <QByteArray>
#include <QString>

#include <array>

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
// EOT STX "10" ESC, C1 rotl z1, C2 rotr z2, C3 rotl z1, C4 rotr z2 as hex4, ETX.
QByteArray mensagem10(int z1, int z2);
QByteArray hex4(quint16 v);

// The four handshake constants C1..C4. They are fixed by the scale's Dialog06
// documentation for the answering software and are not shipped with the
// program: they are read from the settings store ("dialog06/c1" ..
// "dialog06/c4", four hexadecimal digits each); a missing or unreadable value
// falls back to a placeholder (0000) that a real scale will reject.
std::array<quint16, 4> constantesHandshakeDialog06();

} // namespace BalancaManager
