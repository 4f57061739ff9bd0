#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

struct ItemComanda;
struct Mesa;
struct Artigo;
struct ContaAberta;
struct EstadoCaixa;

// Station-network forms of the sales-floor and cash records; one pair per
// record, used by both ends. Reading never fails: a missing or mistyped key
// keeps the record's default.
QJsonObject mesaParaJson(const Mesa &m);
Mesa mesaDeJson(const QJsonObject &o);
QJsonObject artigoParaJson(const Artigo &a);
Artigo artigoDeJson(const QJsonObject &o);
QJsonObject contaAbertaParaJson(const ContaAberta &c);
ContaAberta contaAbertaDeJson(const QJsonObject &o);
QJsonObject estadoCaixaParaJson(const EstadoCaixa &e);
// The network form of order lines (itensParaJson) appended as compact JSON
// text, byte for byte what QJsonDocument writes for it, without the document.
void itensParaTextoJson(QByteArray &b, const QList<ItemComanda> &itens);
EstadoCaixa estadoCaixaDeJson(const QJsonObject &o);
