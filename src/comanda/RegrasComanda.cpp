#include "comanda/RegrasComanda.h"

#include <QLocale>

#include <cmath>
#include <cstdint>

int pressaoLongaMsDeTexto(const QString &valor)
{
    bool ok = false;
    const int v = valor.trimmed().toInt(&ok);
    if (!ok || v <= 300)
        return 300;
    return v > 10000 ? 10000 : v;
}

bool ligadoSalvoZero(const QString &valor)
{
    return valor.trimmed() != QLatin1String("0");
}

double arredondarCentimos(double v)
{
    const double x = v * 100.0;
    return static_cast<double>(static_cast<std::int64_t>(x + (x < 0.0 ? -0.5 : 0.5))) / 100.0;
}

QList<double> repartirEnviados(const QList<ItemComanda> &itens, const QMap<int, double> &enviadas)
{
    QMap<int, double> resto = enviadas;
    QList<double> r;
    r.reserve(itens.size());
    for (const ItemComanda &it : itens) {
        const double disp = resto.value(it.artigo_id, 0.0);
        const double enviado = std::max(0.0, std::min(it.quantidade, disp));
        if (enviado > 0.0)
            resto[it.artigo_id] = disp - enviado;
        r << enviado;
    }
    return r;
}

QString textoQuantidadeLinha(double quantidade, bool medida)
{
    if (medida)
        return QString::number(quantidade, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','));
    QString t = QString::number(quantidade, 'f', 3);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

bool unidadeMedida(const QString &unidade)
{
    const QString u = unidade.trimmed().toLower();
    return u == QLatin1String("kg") || u == QLatin1String("l") || u == QLatin1String("m");
}

QString formatarPercentagem(double x)
{
    return QString::number(x, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char('%');
}

void repartirDescontoValor(QList<ItemComanda> &itens, double v)
{
    double g = 0.0;
    for (const ItemComanda &it : itens)
        g += it.preco_unit * it.quantidade;
    if (g <= 0.0 || itens.isEmpty())
        return;
    int maior = 0;
    double soma = 0.0;
    for (int i = 0; i < itens.size(); ++i) {
        ItemComanda &it = itens[i];
        const double b = it.preco_unit * it.quantidade;
        const double parte = arredondarCentimos(v * b / g);
        it.desconto_pct = 0.0;
        it.desconto_val = parte;
        if (b > itens.at(maior).preco_unit * itens.at(maior).quantidade)
            maior = i;
        soma += parte;
    }
    const double resto = arredondarCentimos(v - soma);
    if (std::fabs(resto) >= 0.005)
        itens[maior].desconto_val = std::max(0.0, itens.at(maior).desconto_val + resto);
}

QStringList comentariosAposDialogo(const QStringList &atuais, const QStringList &catalogo,
                                   const QStringList &marcados)
{
    QStringList r;
    for (const QString &c : atuais)
        if (!catalogo.contains(c))
            r << c;
    return r + marcados;
}
