#include "devices/PortaSerie.h"

#include <QSerialPortInfo>
#include <QSettings>
#include <QStringList>

#include <atomic>

namespace {
std::atomic<const FontePortasSerie *> fonteInstalada{nullptr};
const QString kParametrosPadrao = QStringLiteral("9600:N:1:8");
} // namespace

QString normalizarPortaCom(const QString &nome)
{
    if (nome.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return nome.toUpper();
    return nome;
}

QList<PortaSerieInfo> portasSerieDisponiveis()
{
    if (const FontePortasSerie *fonte = fonteInstalada.load())
        return fonte->portas();
    QList<PortaSerieInfo> r;
    const auto portas = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &p : portas)
        r.append(PortaSerieInfo{p.portName(), p.description(), QString()});
    return r;
}

void definirFontePortasSerie(const FontePortasSerie *fonte)
{
    fonteInstalada.store(fonte);
}

QString caminhoPortaSerie(const QString &nome)
{
    if (const FontePortasSerie *fonte = fonteInstalada.load()) {
        const QString alvo = normalizarPortaCom(nome);
        const auto portas = fonte->portas();
        for (const PortaSerieInfo &p : portas) {
            if (normalizarPortaCom(p.nome) == alvo && !p.caminho.isEmpty())
                return p.caminho;
        }
    }
    return nome;
}

QString lerParametrosPorta(const QString &porta)
{
    QSettings s;
    return s.value(QStringLiteral("portas_com/%1").arg(porta), kParametrosPadrao).toString();
}

bool gravarParametrosPorta(const QString &porta, const QString &valor)
{
    QSettings s;
    s.setValue(QStringLiteral("portas_com/%1").arg(porta), valor);
    s.sync();
    return s.status() == QSettings::NoError;
}

QString descreverParametrosPorta(const QString &valor)
{
    const QStringList p = valor.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    const QString velocidade = p.value(0);
    const QString paridade = p.size() > 1 ? p.at(1) : QStringLiteral("N");
    const QString stopBits = p.size() > 2 ? p.at(2) : QStringLiteral("1");
    const QString dataBits = p.size() > 3 ? p.at(3) : QStringLiteral("8");
    return QStringLiteral("%1 baud, %2%3%4").arg(velocidade, dataBits, paridade, stopBits);
}
