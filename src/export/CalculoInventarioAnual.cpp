// Annual stock inventory: the stock at a reference date, the lines and their
// values, and the StockFile XML or CSV file.
#include "export/CalculoInventarioAnual.h"

#include "app/Progresso.h"
#include "app/Relogio.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "export/InventarioAnual.h"
#include "export/SaftFormatos.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

const QString FORMATO_DATA = QStringLiteral("yyyy-MM-dd");
const QString FORMATO_DATA_HORA = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString chave(const char *c)
{
    return QString::fromLatin1(c);
}

// One row of artigos. The defaults repeat those of the COALESCE calls in lerCatalogo: an article
// without a sale flag counts as sold, which affects the category chosen for it in construirLinhas.
struct InfoArtigo {
    QString codigo;
    QString designacao;
    QString unidades;
    QString uid;
    QString inv_categoria;
    QString saft_tipo;
    int baixa_stock = 0;
    int flg_venda = 1;
    int flg_compra = 0;
    int desactivo = 0;
    double custo_medio = 0.0;
    double ultimo_custo = 0.0;
};

// The quantities and origins are held by reference and must outlive this struct; calcular builds
// it inside the call, which is long enough.
struct EntradaLinhas {
    const StockPorArmazem &quantidades;
    const QMap<int, QString> &origens;
    bool valorizado = false;
    bool custoUltimo = false;
    bool semControlo = false;
    QString instanteUtc;
};

struct SaidaLinhas {
    QVariantList linhas;
    QVariantMap resumo;
};

// What the lines need of the catalogue: the articles, those with a recipe,
// the unit barcodes and, for a valued file, the costs at the instant.
struct Catalogo {
    QMap<int, InfoArtigo> artigos;
    QSet<int> comReceita;
    QHash<QString, QString> barras;
    QHash<int, double> custos;
};

// Reads whole tables up front so that construirLinhas can look articles up in memory instead of
// querying for each one. A query that fails leaves its container empty and raises no error; if the
// articles fail to load, the result is an inventory without lines.
Catalogo lerCatalogo(const QSqlDatabase &db, const EntradaLinhas &e)
{
    Catalogo c;
    QMap<int, InfoArtigo> &artigos = c.artigos;
    QSet<int> &comReceita = c.comReceita;
    QHash<QString, QString> &barras = c.barras;
    QHash<int, double> &custos = c.custos;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral(
                "SELECT id, COALESCE(codigo,''), designacao, COALESCE(unidades,''), COALESCE(uid,''), "
                "COALESCE(inv_categoria,''), COALESCE(saft_tipo,''), COALESCE(baixa_stock,0), COALESCE(flg_venda,1), "
                "COALESCE(flg_compra,0), COALESCE(desactivo,0), COALESCE(custo_medio,0), COALESCE(ultimo_custo,0) "
                "FROM artigos"))) {
            while (q.next()) {
                InfoArtigo a;
                a.codigo = q.value(1).toString();
                a.designacao = q.value(2).toString();
                a.unidades = q.value(3).toString();
                a.uid = q.value(4).toString();
                // Trimmed and in capitals, because construirLinhas compares these two fields with
                // sets of single capital letters.
                a.inv_categoria = q.value(5).toString().trimmed().toUpper();
                a.saft_tipo = q.value(6).toString().trimmed().toUpper();
                a.baixa_stock = q.value(7).toInt();
                a.flg_venda = q.value(8).toInt();
                a.flg_compra = q.value(9).toInt();
                a.desactivo = q.value(10).toInt();
                a.custo_medio = q.value(11).toDouble();
                a.ultimo_custo = q.value(12).toDouble();
                artigos.insert(q.value(0).toInt(), a);
            }
        }
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT DISTINCT artigo_id FROM artigo_componentes")))
            while (q.next())
                comReceita.insert(q.value(0).toInt());
    }
    {
        // Accepts codes of 8, 12, 13 or 14 digits and nothing else; check digits are not verified.
        static const QRegularExpression ean(QStringLiteral("^(\\d{8}|\\d{12,14})$"));
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT artigo_uid, codigo FROM artigo_barcodes WHERE quantidade = 1 AND "
                                  "COALESCE(apagado,0) = 0 ORDER BY id"))) {
            while (q.next()) {
                // The key must have the same form as the product code in construirLinhas, a uid
                // without dashes in lower case, or the lookup there finds nothing.
                const QString k = q.value(0).toString().remove(QLatin1Char('-')).toLower();
                const QString codigo = q.value(1).toString().trimmed();
                // Rows come in id order, so the oldest acceptable barcode of an article wins. A
                // code of the wrong form does not take the place of a later good one.
                if (!codigo.isEmpty() && !barras.contains(k) && ean.match(codigo).hasMatch())
                    barras.insert(k, codigo);
            }
        }
    }
    if (e.valorizado) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Both queries pick, for each article, the movement with the highest id up to the instant
        // that has a positive cost, and then read the cost from that row. The first looks at the
        // unit cost of "entrada" movements, the second at the average cost left after any kind of
        // movement. Movements after the reference instant therefore do not change a past
        // valuation.
        const QString sql =
            e.custoUltimo
                ? QStringLiteral("SELECT m.artigo_id, m.custo_unit FROM stock_movimentos m JOIN (SELECT artigo_id, "
                                 "MAX(id) AS id FROM stock_movimentos WHERE tipo = 'entrada' AND custo_unit > 0 AND "
                                 "criado_em <= ? GROUP BY artigo_id) u ON u.id = m.id")
                : QStringLiteral("SELECT m.artigo_id, m.custo_medio_depois FROM stock_movimentos m JOIN (SELECT "
                                 "artigo_id, MAX(id) AS id FROM stock_movimentos WHERE custo_medio_depois > 0 AND "
                                 "criado_em <= ? GROUP BY artigo_id) u ON u.id = m.id");
        if (q.prepare(sql)) {
            q.addBindValue(e.instanteUtc);
            // Articles without such a movement get no entry here, and construirLinhas falls back
            // on the costs in the catalogue.
            if (q.exec())
                while (q.next())
                    custos.insert(q.value(0).toInt(), q.value(1).toDouble());
        }
    }
    return c;
}

// Turns the quantities into sorted, valued lines and the summary; adds the
// warnings about lines.
SaidaLinhas construirLinhas(const QSqlDatabase &db, const EntradaLinhas &e, QStringList &avisos, Progresso *p)
{
    const Catalogo catalogo = lerCatalogo(db, e);
    const QMap<int, InfoArtigo> &artigos = catalogo.artigos;
    const QSet<int> &comReceita = catalogo.comReceita;
    const QHash<QString, QString> &barras = catalogo.barras;
    const QHash<int, double> &custos = catalogo.custos;

    static const QSet<QString> categorias = {"M", "P", "A", "S", "T", "B"};
    // Articles of these types are left out of the inventory, whatever their quantity.
    static const QSet<QString> tiposFora = {"S", "O", "E", "I"};
    SaidaLinhas s;
    QSet<QString> codigosTomados;
    QStringList negativos;
    int semUid = 0;
    int semCusto = 0;
    int semControlo = 0;
    double valorTotal = 0.0;
    QMap<QString, QVariantMap> porCat;

    if (p)
        p->etapa("invat.progresso_linhas", e.quantidades.size());
    for (auto it = e.quantidades.cbegin(); it != e.quantidades.cend(); ++it) {
        if (p) {
            // Stopping here leaves a partial result. The caller has to test p again and throw it
            // away, as calcular does.
            if (p->cancelado())
                break;
            p->avancar();
        }
        const int id = it.key();
        const auto a = artigos.constFind(id);
        // A quantity whose article is no longer in the catalogue has no code or description to
        // write, so it is passed over without a warning.
        if (a == artigos.cend())
            continue;
        // One line covers all the warehouses of an article: 5 in one and -2 in another give a
        // single line of 3, and the negative one raises no warning.
        double soma = 0.0;
        for (const double v : it.value())
            soma += v;
        const double qtd = arredondarCasas(soma, 3);
        // After rounding to three places the smallest real quantity is 0.001, so this limit drops
        // zeros without relying on an exact comparison: a sum of 0.0004 is dropped and 0.001
        // stays.
        if (std::fabs(qtd) < 0.0005)
            continue;
        if (a->codigo == QLatin1String("SDR"))
            continue;
        if (tiposFora.contains(a->saft_tipo))
            continue;
        const QString origem = e.origens.value(id, QStringLiteral("catalogo"));
        // An article without stock control is left out unless the options ask for it or a count
        // included it. Zero quantities have gone by now, so the warning's number covers only
        // articles that had some stock.
        if (a->baixa_stock != 1 && !e.semControlo && origem != QLatin1String("inventario")) {
            ++semControlo;
            continue;
        }
        // A negative total is reported in a warning and gets no line, so it does not lower the
        // value of the inventory either.
        if (qtd < 0) {
            negativos << QStringLiteral("%1 %2 (%3)")
                             .arg(a->codigo, a->designacao, textoQuantidade(qtd, QLatin1Char(',')))
                             .trimmed();
            continue;
        }
        QString categoria;
        // A valid stored category wins. Otherwise the flags decide: sold with a recipe gives A,
        // bought but not sold gives P, and the rest become M. An article that is both bought and
        // sold is thus A with a recipe and M without one.
        if (categorias.contains(a->inv_categoria))
            categoria = a->inv_categoria;
        else if (comReceita.contains(id) && a->flg_venda == 1)
            categoria = QStringLiteral("A");
        else if (a->flg_compra == 1 && a->flg_venda != 1)
            categoria = QStringLiteral("P");
        else
            categoria = QStringLiteral("M");

        // The uid is preferred as product code; the article's own code steps in when there is
        // none, and the warning after the loop tells how many times that happened.
        QString code = QString(a->uid).remove(QLatin1Char('-')).toLower();
        if (code.isEmpty()) {
            ++semUid;
            code = a->codigo;
        }
        // A scanner's group separator in a code must not break the XML.
        code = saftXmlSeguro(code.left(60));
        // Tested after cutting and cleaning, since that is the text the file carries: two codes
        // that differ only after the 60th character clash here. The first one met keeps the code;
        // the other article is left out with a warning, and so is one whose code ends up empty.
        if (code.isEmpty() || codigosTomados.contains(code)) {
            juntarAviso(avisos, I18n::t(chave("invat.aviso_codigo_rep"), {{chave("artigo"), a->designacao}}));
            continue;
        }
        codigosTomados.insert(code);
        // The line itself keeps B; the change for the file is left to categoriaFicheiro.
        if (categoria == QLatin1String("B") && !e.valorizado)
            juntarAviso(avisos, I18n::t(chave("invat.aviso_cat_b")));

        QVariantMap l;
        l.insert(chave("artigo_id"), id);
        l.insert(chave("categoria"), categoria);
        l.insert(chave("code"), code);
        l.insert(chave("descricao"), textoDescricao(a->designacao.isEmpty() ? a->codigo : a->designacao));
        // Without a barcode the product code is repeated, so that ProductNumberCode is not left
        // empty.
        l.insert(chave("numero"), saftXmlSeguro(barras.value(code, code).left(60)));
        l.insert(chave("codigo"), a->codigo);
        l.insert(chave("qtd"), qtd);
        l.insert(chave("unidade"), unidadeInventario(a->unidades));
        l.insert(chave("origem"), origem);
        l.insert(chave("desactivo"), a->desactivo == 1);
        double valor = 0.0;
        if (e.valorizado) {
            // The cost at the instant comes first, then the chosen kind of cost in the catalogue,
            // then the other kind. The last two are the present costs, not those of the reference
            // date. With last cost chosen, no movement found, ultimo_custo 0 and custo_medio 1.25,
            // a quantity of 3 is worth 3.75.
            double custo = custos.value(id, 0.0);
            if (!(custo > 0))
                custo = e.custoUltimo ? a->ultimo_custo : a->custo_medio;
            if (!(custo > 0))
                custo = e.custoUltimo ? a->custo_medio : a->ultimo_custo;
            // An article without any cost still gets its line, with value 0, and is counted for
            // the warning.
            if (!(custo > 0))
                ++semCusto;
            // Each line is rounded before it is added, so the total matches the sum of the values
            // written to the file. Rounding the total later only clears floating-point residue.
            valor = arredondarCasas(qtd * custo, 2);
            l.insert(chave("custo"), custo);
            l.insert(chave("valor"), valor);
            valorTotal += valor;
        }
        // The entry is created on first use. The map is ordered by letter, so por_cat comes out in
        // alphabetical order.
        QVariantMap &c = porCat[categoria];
        c.insert(chave("c"), categoria);
        c.insert(chave("n"), c.value(chave("n"), 0).toInt() + 1);
        c.insert(chave("valor"), c.value(chave("valor"), 0.0).toDouble() + valor);
        s.linhas.append(l);
    }

    ordenarLinhasInventario(s.linhas);
    if (!negativos.isEmpty()) {
        // At most fifteen articles are named: with 20 negatives the text lists 15 and an ellipsis,
        // while n still says 20.
        QString lista = negativos.mid(0, 15).join(QStringLiteral("; "));
        if (negativos.size() >= 16)
            lista += QStringLiteral("; …");
        juntarAviso(avisos, I18n::t(chave("invat.aviso_negativos"),
                                    {{chave("n"), qint64(negativos.size())}, {chave("lista"), lista}}));
    }
    if (semUid > 0)
        juntarAviso(avisos, I18n::t(chave("invat.aviso_sem_uid"), {{chave("n"), semUid}}));
    if (semCusto > 0)
        juntarAviso(avisos, I18n::t(chave("invat.aviso_sem_custo"), {{chave("n"), semCusto}}));
    if (semControlo > 0)
        juntarAviso(avisos, I18n::t(chave("invat.aviso_sem_controlo"), {{chave("n"), semControlo}}));

    QVariantList cats;
    for (const QVariantMap &c : std::as_const(porCat))
        cats.append(c);
    s.resumo.insert(chave("artigos"), qint64(s.linhas.size()));
    s.resumo.insert(chave("valor"), arredondarCasas(valorTotal, 2));
    s.resumo.insert(chave("por_cat"), cats);
    s.resumo.insert(chave("negativos"), qint64(negativos.size()));
    return s;
}

// The form of every failure in this code: "ok" is false and "erro" holds the text to show. Callers
// must test "ok" before they read other keys.
QVariantMap recusa(const QString &erro)
{
    return {{chave("ok"), false}, {chave("erro"), erro}};
}

// A CSV field, quoted when it holds a separator, a quote or a line break.
QString campoCsv(const QString &t)
{
    if (t.isEmpty() || !(t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n'))
                         || t.contains(QLatin1Char('\r'))))
        return t;
    // Quotes inside the field are doubled: Tubo 5"; azul becomes "Tubo 5""; azul".
    return QLatin1Char('"') + QString(t).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

// One more line of the file on p; false once p is cancelled.
bool contarLinha(Progresso *p)
{
    // Without a progress object there is nothing to count or cancel, and writing goes on.
    if (!p)
        return true;
    if (p->cancelado())
        return false;
    p->avancar();
    return true;
}

// Category B is kept for the valued file; the other one carries M in its place. Both writers go
// through here, so CSV and XML agree.
QString categoriaFicheiro(const QString &categoria, bool valorizado)
{
    return !valorizado && categoria == QLatin1String("B") ? QStringLiteral("M") : categoria;
}

// Each line written counts one on p; a cancelled p leaves the text unfinished.
QString textoCsv(const QVariantList &linhas, bool valorizado, Progresso *p)
{
    // The order of these names must match the order in which the fields are built below, with the
    // value last in both when there is one.
    QStringList cab = {"ProductCategory", "ProductCode", "ProductDescription", "ProductNumberCode",
                       "ClosingStockQuantity", "UnitOfMeasure"};
    if (valorizado)
        cab << QStringLiteral("ClosingStockValue");
    const QString fim = QStringLiteral("\r\n");
    QString t = cab.join(QLatin1Char(';')) + fim;
    for (const QVariant &v : linhas) {
        if (!contarLinha(p))
            break;
        const QVariantMap l = v.toMap();
        QStringList c = {categoriaFicheiro(l.value(chave("categoria")).toString(), valorizado),
                         l.value(chave("code")).toString(),
                         l.value(chave("descricao")).toString(),
                         l.value(chave("numero")).toString(),
                         textoQuantidade(l.value(chave("qtd")).toDouble(), QLatin1Char(',')),
                         l.value(chave("unidade")).toString()};
        // Numbers take a decimal comma in the CSV, which needs no quoting because the separator is
        // a semicolon.
        if (valorizado)
            c << saftDinheiro(l.value(chave("valor")).toDouble()).replace(QLatin1Char('.'), QLatin1Char(','));
        // Quoting comes last, once each field has its final text; done earlier, the added quotes
        // could be altered or doubled.
        for (QString &campo : c)
            campo = campoCsv(campo);
        t += c.join(QLatin1Char(';')) + fim;
    }
    return t;
}

// Builds the whole document as text in memory. The XML declaration is exchanged at the end,
// because gerarFicheiro encodes this text in code page 1252 and the declaration has to agree with
// those bytes.
QString textoXml(const QVariantList &linhas, bool valorizado, bool semStock, const QString &nif, int ano,
                 const QString &dataRef, Progresso *p)
{
    // Used for both the namespace and FileVersion, which have to name the same version.
    const QString versao = valorizado ? QStringLiteral("2_01") : QStringLiteral("1_02");
    QString t;
    QXmlStreamWriter w(&t);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("StockFile"));
    w.writeDefaultNamespace(QStringLiteral("urn:StockFile:PT_") + versao);
    w.writeStartElement(QStringLiteral("StockHeader"));
    w.writeTextElement(QStringLiteral("FileVersion"), versao);
    w.writeTextElement(QStringLiteral("TaxRegistrationNumber"), nif);
    w.writeTextElement(QStringLiteral("FiscalYear"), QString::number(ano));
    w.writeTextElement(QStringLiteral("EndDate"), saftXmlSeguro(dataRef));
    w.writeTextElement(QStringLiteral("NoStock"), semStock ? QStringLiteral("true") : QStringLiteral("false"));
    w.writeEndElement();
    for (const QVariant &v : linhas) {
        // A cancelled run still closes its elements, so the XML is well formed but lacks lines;
        // gerarFicheiro must discard it, since the text itself does not show that it is
        // incomplete.
        if (!contarLinha(p))
            break;
        const QVariantMap l = v.toMap();
        w.writeStartElement(QStringLiteral("Stock"));
        w.writeTextElement(QStringLiteral("ProductCategory"),
                           categoriaFicheiro(l.value(chave("categoria")).toString(), valorizado));
        w.writeTextElement(QStringLiteral("ProductCode"), saftXmlSeguro(l.value(chave("code")).toString()));
        w.writeTextElement(QStringLiteral("ProductDescription"),
                           saftXmlSeguro(l.value(chave("descricao")).toString()));
        w.writeTextElement(QStringLiteral("ProductNumberCode"), saftXmlSeguro(l.value(chave("numero")).toString()));
        w.writeTextElement(QStringLiteral("ClosingStockQuantity"),
                           textoQuantidade(l.value(chave("qtd")).toDouble(), QLatin1Char('.')));
        w.writeTextElement(QStringLiteral("UnitOfMeasure"), saftXmlSeguro(l.value(chave("unidade")).toString()));
        if (valorizado)
            w.writeTextElement(QStringLiteral("ClosingStockValue"), saftDinheiro(l.value(chave("valor")).toDouble()));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return substituirDeclaracaoWindows1252(t);
}

// The quantities of the chosen closed counts (brought to the reference instant
// when asked), completed from the catalogue when asked; false when none of
// the chosen counts is a closed one.
struct ContextoContagens {
    const QVariantMap &opcoes;
    int principal;
    // The same instant in two forms: the UTC text is compared with the times of stock movements,
    // the local time below with the dates of the counts.
    QString instanteUtc;
    QDateTime instanteLocal;
};

// Fills the quantities by article and warehouse, with an assignment for each counted line, so that
// a later count replaces an earlier one and never adds to it. It may also add warehouses to nomes.
// When it returns false, only the warnings have changed.
bool quantidadesContadas(const QSqlDatabase &bd, const ContextoContagens &c, QMap<int, QString> &nomes,
                         StockPorArmazem &quantidades, QMap<int, QString> &origens, QStringList &avisos)
{
    QList<InventarioEscolhido> escolhidos;
    for (const QVariant &v : c.opcoes.value(chave("inventarios")).toList()) {
        const qint64 id = v.toLongLong();
        QSqlQuery q(bd);
        bool encontrado = false;
        // A count with no warehouse, or with 0, belongs to the main one; a count without an end
        // date uses its start date.
        if (q.prepare(QStringLiteral("SELECT id, COALESCE(NULLIF(armazem_id,0), ?), COALESCE(data_fim, "
                                     "data_inicio), estado, posto, numero FROM inventarios WHERE id = ?"))) {
            q.addBindValue(c.principal);
            q.addBindValue(id);
            // An unknown id, a count in another state and a query that fails all end in the same
            // warning, and the remaining counts are still used.
            if (q.exec() && q.next() && q.value(3).toString() == QLatin1String("fechado")) {
                escolhidos.append({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(),
                                   refInventario(q.value(4), q.value(5))});
                encontrado = true;
            }
        }
        if (!encontrado)
            juntarAviso(avisos, I18n::t(chave("invat.aviso_inv_ignorado"), {{chave("id"), id}}));
    }
    if (escolhidos.isEmpty())
        return false;
    // The order matters: where two counts of one warehouse hold the same article, the one handled
    // last gives the quantity.
    ordenarInventariosEscolhidos(escolhidos);

    QSet<int> contados;
    for (const InventarioEscolhido &inv : std::as_const(escolhidos)) {
        // The second count of a warehouse is warned about but still used. Its articles replace
        // those of the first, and articles found only in the first stay.
        if (contados.contains(inv.armazem))
            juntarAviso(avisos, I18n::t(chave("invat.aviso_inv_dup"), {{chave("armazem"), nomes.value(inv.armazem)}}));
        contados.insert(inv.armazem);
        // A warehouse missing from the names gets one such as "#7", so that it shows up in the
        // result and the completion below does not skip it.
        if (!nomes.contains(inv.armazem))
            nomes.insert(inv.armazem, QStringLiteral("#%1").arg(inv.armazem));
        const QDateTime dt = QDateTime::fromString(inv.data.left(19), FORMATO_DATA_HORA);
        // The limit is 31 days of 86400 seconds, before or after the reference instant. A date
        // that cannot be read skips this warning.
        if (dt.isValid() && std::llabs(dt.secsTo(c.instanteLocal)) > 2678400LL)
            juntarAviso(avisos, I18n::t(chave("invat.aviso_inv_longe"),
                                        {{chave("ref"), inv.ref},
                                         {chave("data"), dt.toString(QStringLiteral("dd/MM/yyyy"))}}));
        QHash<int, double> correcoes;
        if (c.opcoes.value(chave("recuar")).toBool()) {
            const QString instanteInv = dataLocalParaUtc(inv.data);
            // Both texts come from dataLocalParaUtc, so comparing them as text puts them in time
            // order.
            const bool antes = instanteInv.compare(c.instanteUtc) <= 0;
            const StockPorArmazem somas = antes ? somaMovimentos(bd, c.principal, instanteInv, c.instanteUtc, true)
                                                : somaMovimentos(bd, c.principal, c.instanteUtc, instanteInv, true);
            for (auto a = somas.cbegin(); a != somas.cend(); ++a) {
                const double v = a.value().value(inv.armazem, 0.0);
                // Movements after an earlier count are added; movements between the reference
                // instant and a later count are taken back. If 10 were counted on 5 January and 3
                // had gone out since 31 December, the sum is -3 and the quantity becomes 10 + 3 =
                // 13.
                correcoes.insert(a.key(), antes ? v : -v);
            }
        }
        QSqlQuery q(bd);
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("SELECT artigo_id, qtd_contada FROM inventario_linhas WHERE inventario_id = ?"))) {
            q.addBindValue(inv.id);
            if (q.exec()) {
                while (q.next()) {
                    const int artigo = q.value(0).toInt();
                    // Corrections apply to counted articles only: one that moved but has no line
                    // in the count gets no quantity here.
                    quantidades[artigo][inv.armazem] = q.value(1).toDouble() + correcoes.value(artigo, 0.0);
                    origens.insert(artigo, QStringLiteral("inventario"));
                }
            }
        }
    }
    if (c.opcoes.value(chave("completar")).toBool()) {
        const StockPorArmazem catalogo = stockCatalogoNaData(bd, c.principal, c.instanteUtc);
        for (auto a = catalogo.cbegin(); a != catalogo.cend(); ++a) {
            for (auto w = a.value().cbegin(); w != a.value().cend(); ++w) {
                // The catalogue completes only warehouses that have a name here; stock held
                // elsewhere stays out.
                if (!nomes.contains(w.key()))
                    continue;
                // A counted zero is present in the map and so is not overwritten by the catalogue.
                // Reading with value() also avoids creating an empty entry for the article.
                if (!quantidades.value(a.key()).contains(w.key()))
                    quantidades[a.key()][w.key()] = w.value();
                // The origin belongs to the article as a whole: counted in one warehouse and
                // completed in another, it remains "inventario" and passes the stock control test
                // in construirLinhas.
                if (!origens.contains(a.key()))
                    origens.insert(a.key(), QStringLiteral("catalogo"));
            }
        }
    } else {
        // Without completion, a warehouse that has no count adds nothing to the totals, so the
        // warning names it.
        QStringList semInventario;
        for (auto n = nomes.cbegin(); n != nomes.cend(); ++n)
            if (!contados.contains(n.key()))
                semInventario << n.value();
        if (!semInventario.isEmpty())
            juntarAviso(avisos, I18n::t(chave("invat.aviso_arm_sem_inv"),
                                        {{chave("lista"), semInventario.join(QStringLiteral(", "))}}));
    }
    return true;
}

} // namespace

// Copies what is needed from the manager now, so that calcular and gerarFicheiro work from these
// fields and the connection they are given. On a terminal, or with the database closed, it stops
// early and the other fields keep their defaults; calcular refuses in both cases.
CalculoInventarioAnual::CalculoInventarioAnual(DatabaseManager &db, const QVariantMap &opcoes)
    : m_opcoes(opcoes), m_terminal(db.modoTerminal()), m_aberta(db.ligacao().isOpen())
{
    if (m_terminal || !m_aberta)
        return;
    m_modulo = db.configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT"));
    m_nif = saftSoDigitos(db.configStr(QStringLiteral("loja_nif")));
    m_principal = db.armazemPrincipalId();
    // Keeps the warehouses of this shop and those without a shop name. The names also act as a
    // filter: calcular drops catalogue stock of any warehouse not among them.
    for (const ArmazemRede &a : db.armazensRede())
        if (a.desta_loja || a.loja_nome.isEmpty())
            m_nomes.insert(a.id, a.nome);
    // Without this entry an empty list would filter out all the stock of the catalogue.
    if (m_nomes.isEmpty() && m_principal > 0)
        m_nomes.insert(m_principal, QStringLiteral("Armazém Principal"));
}

// Refuses first what cannot be calculated, then settles the date, gathers quantities from counts
// or from the catalogue, and turns them into lines. Doubts about the settings or the date become
// warnings in the result and do not stop it.
QVariantMap CalculoInventarioAnual::calcular(const QSqlDatabase &bd, Progresso *p) const
{
    const QVariantMap &opcoes = m_opcoes;
    if (m_terminal)
        return recusa(I18n::t(chave("invat.erro_terminal")));
    if (!m_aberta)
        return recusa(QStringLiteral("Base de dados não está aberta."));

    QStringList avisos;
    if (m_modulo != QLatin1String("PT"))
        juntarAviso(avisos, I18n::t(chave("invat.aviso_modulo")));
    const QString &nif = m_nif;
    if (!saftNifValido(nif))
        juntarAviso(avisos, I18n::t(chave("invat.aviso_nif"),
                                    {{chave("nif"), nif.isEmpty() ? QStringLiteral("—") : nif}}));

    QString dataRef = opcoes.value(chave("data_ref")).toString().trimmed();
    int ano = opcoes.value(chave("ano")).toInt();
    const QDate data = QDate::fromString(dataRef, FORMATO_DATA);
    // A valid date is used as given and supplies the year only when none above 1999 was passed:
    // 2024-06-30 with year 2023 stays in fiscal year 2023. With no valid date, year 2024 gives
    // 2024-12-31; with neither, the calculation is refused.
    if (data.isValid()) {
        if (ano <= 1999)
            ano = dataRef.left(4).toInt();
    } else if (ano > 1999) {
        dataRef = QStringLiteral("%1-12-31").arg(ano);
    } else {
        return recusa(I18n::t(chave("invat.erro_data")));
    }
    if (QDate::fromString(dataRef, FORMATO_DATA) > Relogio::hoje())
        juntarAviso(avisos, I18n::t(chave("invat.aviso_futuro")));
    // The reference is the last second of the day in local time, so movements made during that day
    // still count.
    const QString instanteUtc = dataLocalParaUtc(dataRef + QStringLiteral(" 23:59:59"));
    const QDateTime instanteLocal = QDateTime::fromString(dataRef + QStringLiteral(" 23:59:59"), FORMATO_DATA_HORA);

    const bool deInventarios = opcoes.value(chave("fonte")).toString() == QLatin1String("inventario");
    const bool valorizado = opcoes.value(chave("versao")).toString() == QLatin1String("2_01");
    const bool custoUltimo = opcoes.value(chave("custo")).toString() == QLatin1String("ultimo");
    const bool semControlo = opcoes.value(chave("sem_controlo")).toBool();
    const int principal = m_principal;
    // A copy, because the counts may add warehouses to it and this method must leave the object
    // unchanged.
    QMap<int, QString> nomes = m_nomes;
    if (p)
        p->etapa("invat.progresso_existencias");

    StockPorArmazem quantidades;
    QMap<int, QString> origens;
    if (deInventarios) {
        if (!quantidadesContadas(bd, {opcoes, principal, instanteUtc, instanteLocal}, nomes, quantidades, origens,
                                 avisos))
            return recusa(I18n::t(chave("invat.erro_sem_inv")));
    } else {
        const StockPorArmazem catalogo = stockCatalogoNaData(bd, principal, instanteUtc);
        for (auto a = catalogo.cbegin(); a != catalogo.cend(); ++a) {
            for (auto w = a.value().cbegin(); w != a.value().cend(); ++w) {
                if (!nomes.contains(w.key()))
                    continue;
                quantidades[a.key()][w.key()] = w.value();
                origens.insert(a.key(), QStringLiteral("catalogo"));
            }
        }
    }

    const SaidaLinhas s =
        construirLinhas(bd, {quantidades, origens, valorizado, custoUltimo, semControlo, instanteUtc}, avisos, p);
    // Reads stopped part-way leave no result behind.
    if (p && p->cancelado())
        return recusa(I18n::t(chave("progresso.cancelado")));
    juntarAviso(avisos, I18n::t(chave("invat.aviso_so_posto")));

    QStringList armazens = nomes.values();
    std::sort(armazens.begin(), armazens.end());
    QVariantMap r;
    r.insert(chave("ok"), true);
    r.insert(chave("nif"), nif);
    r.insert(chave("ano"), ano);
    r.insert(chave("data_ref"), dataRef);
    r.insert(chave("valorizado"), valorizado);
    r.insert(chave("fonte"), deInventarios ? QStringLiteral("inventario") : QStringLiteral("catalogo"));
    r.insert(chave("linhas"), s.linhas);
    r.insert(chave("avisos"), avisos);
    r.insert(chave("armazens"), armazens);
    r.insert(chave("resumo"), s.resumo);
    return r;
}

// Fills the same result map in one of two ways, directly for a declaration without stock or
// through calcular, and then writes, encodes and names the file in a common part. On success the
// map also holds the bytes in "dados" and the file name in "nome".
QVariantMap CalculoInventarioAnual::gerarFicheiro(const QSqlDatabase &bd, Progresso *p) const
{
    const QVariantMap &opcoes = m_opcoes;
    QVariantMap r;
    bool semStock = opcoes.value(chave("sem_existencias")).toBool();
    bool csv = false;
    if (semStock) {
        if (m_terminal)
            return recusa(I18n::t(chave("invat.erro_terminal")));
        QString dataRef = opcoes.value(chave("data_ref")).toString();
        int ano = opcoes.value(chave("ano")).toInt();
        // A year before 2000 gives way to the one in the date. With neither, the year becomes 0
        // and the test below refuses it.
        if (ano < 2000)
            ano = dataRef.left(4).toInt();
        if (!QDate::fromString(dataRef, FORMATO_DATA).isValid())
            dataRef = QStringLiteral("%1-12-31").arg(ano);
        // A declaration needs a real year-end as much as a file with stock does.
        if (ano < 1 || !QDate::fromString(dataRef, FORMATO_DATA).isValid())
            return recusa(I18n::t(chave("invat.erro_data")));
        // These are the keys read further down. The csv flag stays false on this path, so a
        // declaration without stock is written as XML whatever format was asked for.
        r = {{chave("ok"), true},
             {chave("nif"), m_nif},
             {chave("ano"), ano},
             {chave("data_ref"), dataRef},
             {chave("valorizado"), opcoes.value(chave("versao")).toString() == QLatin1String("2_01")},
             {chave("linhas"), QVariantList()},
             {chave("avisos"), QStringList()}};
    } else {
        csv = opcoes.value(chave("formato")).toString() == QLatin1String("csv");
        r = calcular(bd, p);
        if (!r.value(chave("ok")).toBool())
            return r;
        if (r.value(chave("linhas")).toList().isEmpty()) {
            // The map from calcular is kept and only marked as failed, so its warnings still reach
            // the caller and can explain why no line was left.
            r.insert(chave("ok"), false);
            r.insert(chave("erro"), I18n::t(chave("invat.sem_linhas")));
            return r;
        }
    }
    const bool valorizado = r.value(chave("valorizado")).toBool();
    const QString nif = r.value(chave("nif")).toString();
    const QString dataRef = r.value(chave("data_ref")).toString();
    const QVariantList linhas = r.value(chave("linhas")).toList();
    if (p)
        p->etapa("invat.progresso_ficheiro", linhas.size());
    const QString texto = csv ? textoCsv(linhas, valorizado, p)
                              : textoXml(linhas, valorizado, semStock, nif, r.value(chave("ano")).toInt(), dataRef, p);
    // Checked once more because the writers stop quietly when cancelled, and a shortened file must
    // not be handed over.
    if (p && p->cancelado())
        return recusa(I18n::t(chave("progresso.cancelado")));
    r.insert(chave("dados"), codificarWindows1252(texto));
    // For example Inventario_SEMNIF_20241231_valorizado.xml for a valued file without a tax
    // number.
    r.insert(chave("nome"), QStringLiteral("Inventario_%1_%2%3.%4")
                                .arg(nif.isEmpty() ? QStringLiteral("SEMNIF") : nif, QString(dataRef).remove('-'),
                                     valorizado ? QStringLiteral("_valorizado") : QString(),
                                     csv ? QStringLiteral("csv") : QStringLiteral("xml")));
    r.insert(chave("ok"), true);
    return r;
}
