/*
 * Decides where a print goes from the list of printers, and whether a destination text may be
 * saved for a printer. The check leaves the parsing to PrinterManager::analisarDestino and then
 * judges the parsed result. Texts classed as a system printer name get further tests, since a
 * mistyped network or serial destination also ends up there.
 */
#include "devices/DestinoImpressao.h"

#include "devices/ImpressoraInfo.h"
#include "devices/PrinterManager.h"
#include "i18n/I18n.h"

#include <QHostAddress>
#include <QRegularExpression>

DestinoImpressao destinoImpressao(const QList<ImpressoraInfo> &impressoras)
{
    for (const ImpressoraInfo &i : impressoras) {
        if (!i.ativo || !i.por_defeito)
            continue;
        // A physical default with a blank destination doesn't end the search: the loop goes on to
        // later entries and falls back to Dialogo if none fits. The trim is for the test only; the
        // destination is returned as stored.
        if (i.tipo == QLatin1String("fisica") && !i.destino.trimmed().isEmpty())
            return DestinoImpressao{DestinoImpressao::Talao, i.destino};
        if (i.tipo == QLatin1String("ecra"))
            return DestinoImpressao{DestinoImpressao::Ecra, QString()};
    }
    return DestinoImpressao{};
}

namespace {

bool nomeSistemaValido(const QString &nome)
{
    // Two backslashes, a server, one backslash and a share: \\loja\talao matches, while \\loja and
    // loja\talao don't.
    static const QRegularExpression partilhada(QStringLiteral("^\\\\\\\\[^\\\\/]+\\\\[^\\\\/]+$"));
    // Runs on the untrimmed name, so even a trailing tab or line break is refused.
    for (const QChar c : nome) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
            return false;
    }
    const QString n = nome.trimmed();
    if (n.contains(QLatin1Char('/')))
        return false;
    return !n.contains(QLatin1Char('\\')) || partilhada.match(n).hasMatch();
}

} // namespace

bool verificarDestinoImpressora(const QString &destino, QString &erro)
{
    using PrinterManager::DestinoImpressora;
    const QVariantMap vars{{QStringLiteral("destino"), destino.trimmed()}};
    const DestinoImpressora d = PrinterManager::analisarDestino(destino);
    switch (d.tipo) {
    case DestinoImpressora::Vazio:
    case DestinoImpressora::Bluetooth:
    case DestinoImpressora::Usb:
    case DestinoImpressora::Serie:
        return true;
    case DestinoImpressora::Rede: {
        // Digits and dots only: an address, each part up to 255.
        static const QRegularExpression soNumeros(QStringLiteral("^[0-9.]+$"));
        if (soNumeros.match(d.host).hasMatch() && QHostAddress(d.host).protocol() != QAbstractSocket::IPv4Protocol) {
            erro = I18n::t(QStringLiteral("printer.destino_anfitriao_invalido"), vars);
            return false;
        }
        if (d.porta < 1 || d.porta > 65535) {
            erro = I18n::t(QStringLiteral("printer.destino_porta_invalida"), vars);
            return false;
        }
        return true;
    }
    case DestinoImpressora::Sistema:
        break;
    }
    // What reads as none of the forms above is an installed printer's name,
    // unless it plainly meant one of them.
    static const QRegularExpression quaseRede(QStringLiteral("^\\s*\\d{1,3}(\\.\\d{1,3}){3}\\s*:"));
    // Catches texts that start like a serial port but were not parsed as one, for instance
    // COM3:abc.
    static const QRegularExpression quaseSerie(QStringLiteral("^\\s*(COM\\d|(/dev/)?tty(USB|ACM|S)\\d)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (quaseRede.match(destino).hasMatch()) {
        erro = I18n::t(QStringLiteral("printer.destino_porta_invalida"), vars);
        return false;
    }
    if (quaseSerie.match(destino).hasMatch()) {
        erro = I18n::t(QStringLiteral("printer.destino_serie_invalida"), vars);
        return false;
    }
    if (!nomeSistemaValido(destino)) {
        erro = I18n::t(QStringLiteral("printer.destino_nome_invalido"));
        return false;
    }
    return true;
}
