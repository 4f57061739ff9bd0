/*
 * Holds the payment methods in one list made on first use and answers lookups over it. Rows given
 * to acrescentarMetodosPagamento wait in a separate list until metodosPagamento joins them to the
 * shop's own, after which additions are refused. The lookups scan that list in order and return
 * pointers or references into it, which stay valid because it does not change while the program
 * runs.
 */
#include "pagamento/MetodoPagamento.h"

#include "i18n/I18n.h"

QString MetodoPagamento::nome() const
{
    return I18n::t(chaveNome);
}

QString MetodoPagamento::nomeImpresso() const
{
    // Reads the Portuguese table directly, so the interface language has no effect on printed
    // documents.
    return I18n::tabelaPt().value(chaveNome, codigo);
}

namespace {

// The shop's methods, in the payment screen's order.
const QList<MetodoPagamento> &metodosDaLoja()
{
    // code, stored code, stored label, name key, pictographs (payment screen,
    // management lists), SAF-T mechanism, cash. "Outros" is a clipboard where
    // it is chosen and a page where the day's takings are listed.
    static const QList<MetodoPagamento> metodos{
        {QStringLiteral("mb"), 1, QStringLiteral("MB"), QStringLiteral("pagamento.metodo_mb"), QStringLiteral("💳"),
         QStringLiteral("💳"), QStringLiteral("CD"), false},
        {QStringLiteral("cash"), 2, QStringLiteral("CASH"), QStringLiteral("pagamento.metodo_cash"), QStringLiteral("💵"),
         QStringLiteral("💵"), QStringLiteral("NU"), true},
        {QStringLiteral("mbway"), 3, QStringLiteral("MBWAY"), QStringLiteral("pagamento.metodo_mbway"),
         QStringLiteral("📱"), QStringLiteral("📱"), QStringLiteral("OU"), false},
        {QStringLiteral("outros"), 4, QStringLiteral("OUTROS"), QStringLiteral("pagamento.metodo_outros"),
         QStringLiteral("📋"), QStringLiteral("📄"), QStringLiteral("OU"), false},
    };
    return metodos;
}

// A static inside a function exists from its first call, so rows can be added even while other
// globals are still being initialised.
QList<MetodoPagamento> &metodosAcrescentados()
{
    static QList<MetodoPagamento> l;
    return l;
}

bool &tabelaLida()
{
    static bool lida = false;
    return lida;
}

} // namespace

const QList<MetodoPagamento> &metodosPagamento()
{
    static const QList<MetodoPagamento> metodos = [] {
        // Set as the list is being made, so from here on acrescentarMetodosPagamento returns false
        // instead of accepting rows that would never appear.
        tabelaLida() = true;
        // The shop's rows come first, so an added row repeating one of their codes or labels is
        // not the one a lookup finds.
        return metodosDaLoja() + metodosAcrescentados();
    }();
    return metodos;
}

bool acrescentarMetodosPagamento(const QList<MetodoPagamento> &novos)
{
    if (tabelaLida())
        return false;
    metodosAcrescentados() += novos;
    return true;
}

const MetodoPagamento *metodoPagamento(const QString &codigo)
{
    for (const MetodoPagamento &m : metodosPagamento())
        if (m.codigo == codigo)
            return &m;
    return nullptr;
}

const MetodoPagamento *metodoPagamentoGuardado(int codigoGuardado)
{
    for (const MetodoPagamento &m : metodosPagamento())
        if (m.codigoGuardado == codigoGuardado)
            return &m;
    return nullptr;
}

const MetodoPagamento *metodoPagamentoPorRotulo(const QString &rotulo)
{
    for (const MetodoPagamento &m : metodosPagamento())
        if (m.rotulo == rotulo)
            return &m;
    return nullptr;
}

const MetodoPagamento &metodoNumerario()
{
    // The explicit return type makes the lambda hand back the list's own element; without it, the
    // result would be a copy. first() is safe to call because the shop's rows are always in the
    // list.
    static const MetodoPagamento &m = [] () -> const MetodoPagamento & {
        for (const MetodoPagamento &x : metodosPagamento())
            if (x.numerario)
                return x;
        return metodosPagamento().first();
    }();
    return m;
}

const MetodoPagamento &metodoOutros()
{
    // The dereference relies on the "outros" row in metodosDaLoja; removing or renaming that code
    // would make this a null pointer.
    static const MetodoPagamento &m = *metodoPagamento(QStringLiteral("outros"));
    return m;
}

const MetodoPagamento &metodoGuardadoOuOutros(int codigoGuardado)
{
    const MetodoPagamento *m = metodoPagamentoGuardado(codigoGuardado);
    // Stored code 2 gives the cash row, while 0, which no shop row uses, reads as "outros" unless
    // an added row has it.
    return m ? *m : metodoOutros();
}

QString nomeMetodoDoRotulo(const QString &rotulo)
{
    const MetodoPagamento *m = metodoPagamentoPorRotulo(rotulo);
    return m ? m->nome() : rotulo;
}
