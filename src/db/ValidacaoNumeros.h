#pragma once

#include <QList>
#include <QString>

struct ItemComanda;

// Numbers that come from outside (screens, terminals, the back office, files)
// pass these bounds before any writer uses them. A line is at most
// 100,000 x 1,000,000 EUR = 10^13 cents: exact in a double and far inside
// 64 bits, so every total of a document adds up in whole cents.
namespace LimitesValores {
inline constexpr double kQuantidadeMaxima = 100000.0;  // quantity of one line
inline constexpr double kValorMaximo = 1000000.0;      // unit price, cost or any amount
inline constexpr double kPercentagemMaxima = 100.0;    // discount percentage
inline constexpr int kPostoMaximo = 999;               // station numbers 1..999
} // namespace LimitesValores

// Sign rule of a field: above 0, 0 and above, or either sign (a bound on
// the absolute value only).
enum class SinalCampo { Positivo, NaoNegativo, Qualquer };

// One numeric field: the translation key of its name, its bound and its sign rule.
struct CampoNumerico {
    const char *chaveNome;
    double maximo;
    SinalCampo sinal;
};

namespace CamposNumericos {
using LimitesValores::kPercentagemMaxima;
using LimitesValores::kQuantidadeMaxima;
using LimitesValores::kValorMaximo;
inline constexpr CampoNumerico Quantidade{"campo.quantidade", kQuantidadeMaxima, SinalCampo::Positivo};
inline constexpr CampoNumerico PrecoUnitario{"campo.preco_unit", kValorMaximo, SinalCampo::NaoNegativo};
inline constexpr CampoNumerico DescontoPercentagem{"campo.desconto_pct", kPercentagemMaxima, SinalCampo::NaoNegativo};
inline constexpr CampoNumerico DescontoValor{"campo.desconto_val", kValorMaximo, SinalCampo::NaoNegativo};
// A payment part of 0 or less is left out by the sale.
inline constexpr CampoNumerico ValorPagamento{"campo.valor_pagamento", kValorMaximo, SinalCampo::Qualquer};
// An amount tendered of 0 or less stands for the exact amount.
inline constexpr CampoNumerico Recebido{"campo.recebido", kValorMaximo, SinalCampo::Qualquer};
inline constexpr CampoNumerico FundoCaixa{"campo.fundo_caixa", kValorMaximo, SinalCampo::NaoNegativo};
inline constexpr CampoNumerico ValorMovimentoCaixa{"campo.valor_caixa", kValorMaximo, SinalCampo::Positivo};
inline constexpr CampoNumerico SaldoContado{"campo.saldo_contado", kValorMaximo, SinalCampo::NaoNegativo};
inline constexpr CampoNumerico ValorAlocado{"campo.valor_recibo", kValorMaximo, SinalCampo::Positivo};
inline constexpr CampoNumerico Custo{"campo.custo", kValorMaximo, SinalCampo::NaoNegativo};
inline constexpr CampoNumerico CustoComIva{"campo.custo_com_iva", kValorMaximo, SinalCampo::NaoNegativo};
inline constexpr CampoNumerico ValorLiquidacao{"campo.valor_liquidacao", kValorMaximo, SinalCampo::NaoNegativo};
// A stock document's line; a line of 0 is left out by its writer.
inline constexpr CampoNumerico QuantidadeStock{"campo.quantidade", kQuantidadeMaxima, SinalCampo::NaoNegativo};
inline constexpr CampoNumerico QuantidadeContada{"campo.contagem", kQuantidadeMaxima, SinalCampo::NaoNegativo};
} // namespace CamposNumericos

// The one check of a number from outside: finite, within the field's bound
// and its sign rule. On success valor is kept (-0.0 becomes 0.0); on refusal
// erro names the field and valor is left as it was.
[[nodiscard]] bool validarNumero(const CampoNumerico &campo, double &valor, QString &erro);
// As above for a value that is only read.
[[nodiscard]] bool numeroValido(const CampoNumerico &campo, double valor, QString &erro);

// Whether taxa is one of the VAT rates of the fiscal module (AppFiscal); erro
// names the field and the rates in force.
[[nodiscard]] bool validarTaxaIva(const QString &modulo, double taxa, QString &erro);

// The order lines of a document: quantity (by the rule of campoQuantidade),
// unit price, discounts and a VAT rate of the module. erro names the line and
// the field.
[[nodiscard]] bool validarLinhas(const QString &modulo, const QList<ItemComanda> &itens, QString &erro,
                                 const CampoNumerico &campoQuantidade = CamposNumericos::Quantidade);

// A station number within 1..kPostoMaximo.
[[nodiscard]] bool validarPosto(int posto, QString &erro);

// The refusal for an id that does not exist; chaveCampo names the field.
QString textoIdInexistente(const char *chaveCampo, qint64 id);
