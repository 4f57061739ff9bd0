#pragma once

#include "FiscalTeste.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "guias/Guia.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// Transport-document fixtures: a shop with two warehouses of its own, one
// without an address, one of another shop and the van's, three articles, the
// GT and GA series registered.
namespace ApoioGuias {

inline const char *const kRede =
    R"([{"id":1,"nome":"Loja","morada":"Rua A 1","cp":"4000-001","localidade":"Porto","principal":1,"desta_loja":1},)"
    R"({"id":2,"nome":"Armazem 2","morada":"Rua B 2","cp":"4700-002","localidade":"Braga","desta_loja":1},)"
    R"({"id":3,"nome":"Sem morada","desta_loja":1},)"
    R"({"id":5,"nome":"Lisboa","morada":"Rua C 3","localidade":"Lisboa","desta_loja":0,"loja_nome":"Loja 2"},)"
    R"({"id":9,"nome":"Carrinha","matricula":"AA-00-BB","desta_loja":1}])";

// Articles: 1 and 2 control stock (2 in kilograms), 3 does not.
[[nodiscard]] inline bool prepararLoja(BdTeste &t)
{
    DatabaseManager &db = t.db();
    const bool ok =
        registarSeriesTeste(t, {{6, QStringLiteral("GT")}, {7, QStringLiteral("GA")}}) && empresaTeste(t)
        && db.configSet(QStringLiteral("armazens_rede_json"), QString::fromUtf8(kRede))
        && db.configSet(QStringLiteral("loja_nome"), QStringLiteral("Padaria Central"))
        && db.configSet(QStringLiteral("loja_nome_fiscal"), QStringLiteral("Padaria Central Lda"))
        && db.configSet(QStringLiteral("loja_morada"), QStringLiteral("Av. Central 10"))
        && db.configSet(QStringLiteral("loja_cp"), QStringLiteral("4000-100"))
        && db.configSet(QStringLiteral("loja_localidade"), QStringLiteral("Porto"))
        && t.exec(QStringLiteral("INSERT INTO artigos (id, codigo, designacao, preco1, unidades, baixa_stock, uid) "
                                 "VALUES (1, 'CX', 'Caixa de pão', 2, 'un', 1, 'uid-cx'), "
                                 "(2, 'FA', 'Farinha', 1, 'kg', 1, 'uid-fa'), "
                                 "(3, 'SV', 'Serviço de entrega', 5, '', 0, 'uid-sv')"));
    AppFiscal::carregar(&db);
    return ok;
}

inline GuiaLinha linha(int artigo, double qtd)
{
    GuiaLinha l;
    l.artigo_id = artigo;
    l.quantidade = qtd;
    return l;
}

// A GT of one line of article 1 from warehouse 1 to warehouse 2.
inline NovaGuia pedido()
{
    NovaGuia p;
    p.tipo = QStringLiteral("GT");
    p.destProprio = true;
    p.carga.armazem_id = 1;
    p.descarga.armazem_id = 2;
    p.linhas << linha(1, 5);
    return p;
}

// A GT to a customer at a typed address, of an article without stock.
inline NovaGuia pedidoCliente()
{
    NovaGuia p;
    p.tipo = QStringLiteral("GT");
    p.dest_nif = QStringLiteral("123456789");
    p.dest_nome = QStringLiteral("Cliente Lda");
    p.dest_morada = QStringLiteral("Rua do Cliente 5");
    p.dest_cp = QStringLiteral("4100-200");
    p.dest_localidade = QStringLiteral("Gaia");
    p.carga.armazem_id = 1;
    p.descarga.morada = QStringLiteral("Rua do Cliente 5");
    p.descarga.localidade = QStringLiteral("Gaia");
    p.linhas << linha(3, 1);
    return p;
}

// Every row of every table, one digest per table: what a refusal or a late
// failure must leave exactly as it was.
inline QStringList fotografia(BdTeste &t)
{
    QStringList r;
    QSqlQuery tabelas(t.db().ligacao());
    tabelas.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QStringList nomes;
    while (tabelas.next())
        nomes << tabelas.value(0).toString();
    for (const QString &nome : std::as_const(nomes)) {
        QSqlQuery q(t.db().ligacao());
        q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(nome));
        QCryptographicHash h(QCryptographicHash::Sha1);
        int linhas = 0;
        while (q.next()) {
            ++linhas;
            for (int i = 0; i < q.record().count(); ++i)
                h.addData(q.value(i).toString().toUtf8() + '\x1f');
            h.addData("\x1e");
        }
        r << QStringLiteral("%1:%2:%3").arg(nome).arg(linhas).arg(QString::fromLatin1(h.result().toHex().left(12)));
    }
    return r;
}

inline double stockArmazem(BdTeste &t, int artigo, int armazem)
{
    return t.valor(QStringLiteral("SELECT COALESCE((SELECT stock FROM stock_armazem WHERE artigo_id = %1 AND "
                                  "armazem_id = %2), 0)")
                       .arg(artigo)
                       .arg(armazem))
        .toDouble();
}

} // namespace ApoioGuias
