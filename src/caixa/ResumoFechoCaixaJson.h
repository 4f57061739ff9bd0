#pragma once

#include <QJsonObject>

struct ResumoFechoCaixa;

// Station-network form of a cash-session summary: what the serving station
// computed, field by field; a missing key reads as empty or 0.
QJsonObject resumoFechoCaixaParaJson(const ResumoFechoCaixa &r);
ResumoFechoCaixa resumoFechoCaixaDeJson(const QJsonObject &o);
