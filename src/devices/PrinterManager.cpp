/*
 * Builds ESC/POS tickets and delivers byte streams to a printer over TCP, a serial line or the
 * system's spooler. Text goes through normalizarTexto into bytesTalao or bytesTalaoComQr, and
 * enviar picks the transport after analisarDestino has sorted the destination text into one kind.
 * A failed transport returns false and leaves a translated sentence in erro. enviar clears the
 * shared last-delivery report first and only enviarRede fills it again, under a mutex because
 * sends may run on different threads.
 */
#include "devices/PrinterManager.h"

#include "app/EmFundo.h"
#include "devices/EscPos.h"
#include "devices/PortaSerie.h"
#include "devices/SpoolerRaw.h"
#include "i18n/I18n.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QDebug>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace PrinterManager {

namespace {

// Written by whichever thread sends (label jobs run on a worker).
std::mutex g_ultimoEnvioTrinco;
QString g_ultimoEnvio;

void definirUltimoEnvio(const QString &texto)
{
    const std::lock_guard<std::mutex> trinco(g_ultimoEnvioTrinco);
    g_ultimoEnvio = texto;
}

// A host name needs at least one dot: "bar.local:9101" gives host and port, while "bar" does not
// match and ends up in analisarDestino as an installed printer's name. Five digits keep toInt from
// overflowing but let values up to 99999 through, which is why enviarRede checks the range.
const QRegularExpression &padraoRede()
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*((?:\\d{1,3}(?:\\.\\d{1,3}){3})|(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+))(?::(\\d{1,5}))?\\s*$"));
    return re;
}

const QRegularExpression &padraoBluetooth()
{
    // Without the "BT:" prefix, six hex pairs are not taken for a Bluetooth address.
    static const QRegularExpression re(QStringLiteral("^\\s*BT:([0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5})\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

void definirErro(QString *erro, const char *chave, const QVariantMap &vars = QVariantMap())
{
    if (erro)
        *erro = textoImpressao(QLatin1String(chave), vars);
}

// Host name resolution bounded by a deadline: the resolver runs as a job of
// its own off this thread, left to finish alone when the deadline passes.
bool resolver(const QString &host, const QDeadlineTimer &prazo, QList<QHostAddress> *enderecos, QString *detalhe)
{
    QHostAddress ip;
    // A literal address needs no lookup, so no job is started for it.
    if (ip.setAddress(host)) {
        *enderecos = {ip};
        return true;
    }
    struct Estado {
        std::mutex m;
        std::condition_variable cv;
        bool pronto = false;
        QList<QHostAddress> enderecos;
        QString erro;
    };
    // Owned jointly by this call and the job: when the deadline passes first, this call returns
    // and the job still writes into a live Estado. For the same reason host is captured by copy.
    auto estado = std::make_shared<Estado>();
    EmFundo::lancar(
        nullptr, EmFundo::semBd(),
        [estado, host](const QSqlDatabase &) {
            // The blocking lookup runs before the mutex is taken. Held during the lookup, the
            // mutex would keep wait_for from returning at the deadline, because it must lock again
            // first.
            const QHostInfo info = QHostInfo::fromName(host);
            std::lock_guard<std::mutex> l(estado->m);
            estado->enderecos = info.addresses();
            estado->erro = info.error() == QHostInfo::NoError ? QString() : info.errorString();
            estado->pronto = true;
            estado->cv.notify_all();
        },
        {});
    std::unique_lock<std::mutex> l(estado->m);
    // The pronto test covers a job that finished before the wait began, and wake-ups that bring no
    // result. The lock is held again after the wait, so estado can be read below.
    if (!estado->cv.wait_for(l, std::chrono::milliseconds(prazo.remainingTime()), [&] { return estado->pronto; })) {
        *detalhe = QAbstractSocket::tr("Socket operation timed out");
        return false;
    }
    if (estado->enderecos.isEmpty()) {
        *detalhe = estado->erro.isEmpty() ? QStringLiteral("Host not found") : estado->erro;
        return false;
    }
    *enderecos = estado->enderecos;
    return true;
}

bool enviarRede(const DestinoImpressora &d, const QByteArray &dados, QString *erro)
{
    const QString endereco = d.host + QLatin1Char(':') + QString::number(d.porta);
    const QVariantMap varsEndereco{{QStringLiteral("endereco"), endereco}};
    if (d.porta < 1 || d.porta > 65535) {
        // A port above 65535 fits the pattern but cannot be connected to.
        definirErro(erro, "printer.erro_ligar_rede",
                    {{QStringLiteral("endereco"), endereco},
                     {QStringLiteral("detalhe"), QStringLiteral("porta inválida")}});
        return false;
    }

    // Name lookup and connection share the connect time limit; each address
    // the name resolves to is tried in turn while time is left.
    const QDeadlineTimer prazoLigar(LIGAR_MS);
    QList<QHostAddress> enderecos;
    QString detalhe;
    QTcpSocket s;
    bool ligado = false;
    if (resolver(d.host, prazoLigar, &enderecos, &detalhe)) {
        for (const QHostAddress &a : std::as_const(enderecos)) {
            // Drops the previous attempt, so the socket is unconnected when the next address is
            // tried.
            s.abort();
            s.connectToHost(a, quint16(d.porta), QIODevice::ReadWrite);
            // The time left is shared, not renewed per address: with LIGAR_MS at 3000, a lookup of
            // 800 ms leaves 2200 ms for all the addresses together. The floor of 1 ms covers a
            // deadline reached just before the call.
            if (s.waitForConnected(int(qMax<qint64>(1, prazoLigar.remainingTime())))) {
                ligado = true;
                break;
            }
            detalhe = s.errorString();
            if (prazoLigar.hasExpired())
                break;
        }
    }
    if (!ligado) {
        s.abort();
        definirErro(erro, "printer.erro_ligar_rede",
                    {{QStringLiteral("endereco"), endereco}, {QStringLiteral("detalhe"), detalhe}});
        return false;
    }

    // The whole ticket in one write, then wait until the socket has passed it on.
    const qint64 escritos = s.write(dados);
    // write returns -1 on failure, which never equals the size, and a short count fails as well.
    // Empty dados gives 0 == 0 and skips the loop.
    bool enviado = escritos == dados.size();
    const QDeadlineTimer prazoEscrever(ESCREVER_MS);
    while (enviado && s.bytesToWrite() > 0) {
        // A timeout or a false from the wait is not the last word: the buffer decides, since the
        // bytes may have left it in the meantime. Either way the loop ends here, with enviado
        // false or nothing left to write.
        if (prazoEscrever.hasExpired() || !s.waitForBytesWritten(int(qMax<qint64>(1, prazoEscrever.remainingTime()))))
            enviado = s.bytesToWrite() == 0;
    }
    if (!enviado) {
        s.abort();
        definirErro(erro, "printer.erro_enviar_rede", varsEndereco);
        return false;
    }

    s.flush();
    // Read before disconnecting, because Qt clears the peer and local addresses once the socket is
    // closed.
    const QString par = s.peerAddress().toString() + QLatin1Char(':') + QString::number(s.peerPort());
    const QString local = s.localAddress().toString();
    // Closes in order and gives the peer up to DESLIGAR_MS; abort then drops whatever is left of
    // the connection. How the close goes does not change the result, as the socket has already
    // passed on all bytes.
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(DESLIGAR_MS);
    s.abort();

    const QString envio =
        QStringLiteral("%1 -> %2 (%3 bytes, a partir de %4)").arg(endereco, par, QString::number(escritos), local);
    definirUltimoEnvio(envio);
    qInfo().noquote() << "PrinterManager: enviado" << envio;
    return true;
}

// Follows the scheme of enviarRede: one write, then a wait of up to ESCREVER_MS for the output
// buffer to empty. The line settings are made before open, and Qt applies them when the port
// opens.
bool enviarSerie(const DestinoImpressora &d, const QByteArray &dados, QString *erro)
{
    QSerialPort p;
    p.setPortName(d.portaSerie);
    ParametrosSerie linha;
    linha.porta = d.portaSerie;
    linha.baud = d.baud;
    linha.paridade = d.paridade;
    linha.stopBits = d.stopBits;
    linha.dataBits = d.dataBits;
    configurarLinhaSerie(p, linha);
    if (!p.open(QIODevice::WriteOnly)) {
        definirErro(erro, "printer.erro_abrir_com",
                    {{QStringLiteral("porta"), d.portaSerie}, {QStringLiteral("detalhe"), p.errorString()}});
        return false;
    }
    const qint64 escritos = p.write(dados);
    bool enviado = escritos == dados.size();
    const QDeadlineTimer prazo(ESCREVER_MS);
    while (enviado && p.bytesToWrite() > 0) {
        if (prazo.hasExpired() || !p.waitForBytesWritten(int(qMax<qint64>(1, prazo.remainingTime()))))
            enviado = p.bytesToWrite() == 0;
    }
    // Closed before the result is looked at, so both outcomes release the port. enviado has to be
    // settled by then, as the output buffer does not survive the close.
    p.close();
    if (!enviado) {
        definirErro(erro, "printer.erro_enviar_com", {{QStringLiteral("porta"), d.portaSerie}});
        return false;
    }
    return true;
}

bool enviarSistema(const DestinoImpressora &d, const QByteArray &dados, QString *erro)
{
    const QVariantMap vars{{QStringLiteral("destino"), d.nomeSistema}};
    SpoolerRaw spooler;
    if (!spooler.abrir(d.nomeSistema)) {
        definirErro(erro, "printer.erro_nao_encontrada_windows", vars);
        return false;
    }
    qint64 escritos = 0;
    // Each step runs only if the one before it succeeded, and a short count, say 400 of 500 bytes,
    // is a failure.
    bool ok = spooler.iniciarDocumento(QStringLiteral("Talao TarveloPOS")) && spooler.escrever(dados, &escritos)
              && escritos == dados.size();
    // terminarDocumento stands on the left so that it runs even when ok is already false; the
    // other way round, a started document would not be ended after a failed write.
    ok = spooler.terminarDocumento() && ok;
    spooler.fechar();
    if (!ok) {
        definirErro(erro, "printer.erro_imprimir_windows", vars);
        return false;
    }
    return true;
}

} // namespace

QString textoImpressao(const QString &chave, QVariantMap vars)
{
    // Replaces any "sistema" the caller may have put in vars.
    vars.insert(QStringLiteral("sistema"), SpoolerRaw::nomeSistema());
    return I18n::t(chave, vars);
}

// ---- ticket bytes ----

QString normalizarTexto(const QString &texto)
{
    // Applied before the filter below, where a euro sign would simply vanish: "5 €" becomes "5
    // EUR".
    static const QList<QPair<QChar, QLatin1String>> substitutos = {
        {QChar(0x2014), QLatin1String("-")},   {QChar(0x2013), QLatin1String("-")},
        {QChar(0x2212), QLatin1String("-")},   {QChar(0x2018), QLatin1String("'")},
        {QChar(0x2019), QLatin1String("'")},   {QChar(0x201C), QLatin1String("\"")},
        {QChar(0x201D), QLatin1String("\"")},  {QChar(0x2022), QLatin1String("*")},
        {QChar(0x00A0), QLatin1String(" ")},   {QChar(0x2192), QLatin1String("->")},
        {QChar(0x2026), QLatin1String("...")}, {QChar(0x20AC), QLatin1String("EUR")},
    };
    QString s = texto;
    for (const auto &par : substitutos)
        s.replace(par.first, par.second);
    // Splits an accented letter into its base letter and a combining mark. The marks lie above
    // U+00FF, so the loop drops them and "pão" comes out as "pao".
    s = s.normalized(QString::NormalizationForm_D);

    QString r;
    r.reserve(s.size());
    for (const QChar c : std::as_const(s)) {
        const ushort u = c.unicode();
        if (u > 0xFF || c.isSurrogate() || c.category() == QChar::Mark_NonSpacing)
            continue;
        // Control characters would reach the printer as commands: only the
        // line feed is kept, a tab becomes a blank.
        if (u == '\n') {
            r.append(c);
        } else if (u == '\t') {
            r.append(QLatin1Char(' '));
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            continue;
        } else {
            r.append(c);
        }
    }
    return r;
}

QByteArray bytesTalao(const QString &texto)
{
    QByteArray r = EscPos::inicializar();
    // After normalizarTexto each character fits in one byte, so toLatin1 has nothing to replace.
    r += normalizarTexto(texto).toLatin1();
    r += EscPos::avancos(3);
    r += EscPos::corteTotal();
    return r;
}

QByteArray bytesTalaoComQr(const QString &texto, const QString &qr)
{
    if (qr.isEmpty())
        return bytesTalao(texto);
    QByteArray r = EscPos::inicializar();
    r += normalizarTexto(texto).toLatin1();
    r += EscPos::avancos(1);
    // Alignment 1 applies to the QR code alone and is set back to 0 before the feeds and the cut.
    r += EscPos::alinhamento(1);
    r += EscPos::qrCodigo(qr.toUtf8());
    r += EscPos::alinhamento(0);
    r += EscPos::avancos(3);
    r += EscPos::corteTotal();
    return r;
}

// ---- destinations ----

DestinoImpressora analisarDestino(const QString &destino)
{
    // The first form that matches wins, and text that fits none is taken for an installed
    // printer's name: "COM3:19200:E" is Serie, with 1 stop bit and 8 data bits filled in, but
    // "COM3:fast" is Sistema. Blank text stays Vazio.
    DestinoImpressora d;
    if (destino.trimmed().isEmpty())
        return d;

    if (const QRegularExpressionMatch m = padraoRede().match(destino); m.hasMatch()) {
        d.tipo = DestinoImpressora::Rede;
        d.host = m.captured(1);
        d.porta = m.hasCaptured(2) ? m.captured(2).toInt() : 9100;
        return d;
    }
    if (const QRegularExpressionMatch m = padraoBluetooth().match(destino); m.hasMatch()) {
        d.tipo = DestinoImpressora::Bluetooth;
        d.endereco = m.captured(1);
        return d;
    }
    if (destino.trimmed().compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
        d.tipo = DestinoImpressora::Usb;
        return d;
    }
    if (ParametrosSerie linha; interpretarDestinoSerie(destino, linha)) {
        d.tipo = DestinoImpressora::Serie;
        d.portaSerie = linha.porta;
        d.baud = linha.baud;
        d.paridade = linha.paridade;
        d.stopBits = linha.stopBits;
        d.dataBits = linha.dataBits;
        return d;
    }
    d.tipo = DestinoImpressora::Sistema;
    // Kept untrimmed, because SpoolerRaw::abrir looks for exactly this name.
    d.nomeSistema = destino;
    return d;
}

// ---- sending ----

bool enviar(const QString &destino, const QByteArray &dados, QString *erro)
{
    // Cleared before the destination is examined, so a failed or non-network send does not leave
    // the report of an earlier one standing.
    definirUltimoEnvio(QString());
    const DestinoImpressora d = analisarDestino(destino);
    switch (d.tipo) {
    case DestinoImpressora::Vazio:
        definirErro(erro, "printer.erro_sem_destino");
        return false;
    case DestinoImpressora::Rede:
        return enviarRede(d, dados, erro);
    case DestinoImpressora::Bluetooth:
        definirErro(erro, "printer.erro_bluetooth_nao_incluido", {{QStringLiteral("endereco"), d.endereco}});
        return false;
    case DestinoImpressora::Usb:
        definirErro(erro, "printer.erro_usb_nao_implementado");
        return false;
    case DestinoImpressora::Serie:
        return enviarSerie(d, dados, erro);
    case DestinoImpressora::Sistema:
        return enviarSistema(d, dados, erro);
    }
    // Reached only by a value outside the enumeration; the listed kinds all return above.
    return false;
}

bool imprimirTalao(const QString &destino, const QString &texto, QString *erro)
{
    return enviar(destino, bytesTalao(texto), erro);
}

bool imprimirTalaoComQr(const QString &destino, const QString &texto, const QString &qr, QString *erro)
{
    return enviar(destino, bytesTalaoComQr(texto, qr), erro);
}

QString ultimoEnvio()
{
    // The returned copy is made under the lock, so a sending thread cannot change the text
    // halfway.
    const std::lock_guard<std::mutex> trinco(g_ultimoEnvioTrinco);
    return g_ultimoEnvio;
}

} // namespace PrinterManager
