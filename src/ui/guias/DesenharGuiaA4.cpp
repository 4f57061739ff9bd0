#include "ui/guias/DesenharGuiaA4.h"

#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPrinter>

#include <qrcodegen/qrcodegen.hpp>

#include <cmath>
#include <exception>
#include <vector>

using I18n::t;

namespace {

// Paper colours of the printed page (not the screen theme).
const QColor TINTA(20, 20, 20);
const QColor REGRA_NOME(110, 110, 110);
const QColor CAIXAS(90, 90, 90);
const QColor SEPARADORES(140, 140, 140);
const QColor REGRA_RODAPE(120, 120, 120);
const QColor TEXTO_RODAPE(40, 40, 40);
const QColor RODAPE_FINAL(130, 130, 130);
const QColor MARCA_DEMO(235, 235, 235);
const QColor TITULO(139, 0, 0);
const QColor CARIMBO(200, 0, 0);

struct Coluna {
    const char *chave;
    double largura;
    Qt::Alignment alinhamento;
    int campo;  // 0 code, 1 description, 2 inventory, 3 serial, 4 quantity, 5 unit
};

const Coluna COLUNAS_GA[] = {{"guia.pdf_artigo", 22, Qt::AlignLeft, 0},   {"guia.pdf_descricao", 82, Qt::AlignLeft, 1},
                             {"guia.col_inventario", 28, Qt::AlignLeft, 2}, {"guia.col_serie", 30, Qt::AlignLeft, 3},
                             {"guia.col_qtd", 14, Qt::AlignRight, 4},       {"guia.col_un", 10, Qt::AlignHCenter, 5}};
const Coluna COLUNAS_GT[] = {{"guia.pdf_artigo", 26, Qt::AlignLeft, 0},
                             {"guia.pdf_descricao", 120, Qt::AlignLeft, 1},
                             {"guia.col_qtd", 26, Qt::AlignRight, 4},
                             {"guia.col_un", 14, Qt::AlignHCenter, 5}};

QString campoLinha(const GuiaLinha &l, int campo)
{
    switch (campo) {
    case 0: return l.codigo;
    case 1: return l.descricao;
    case 2: return l.num_inventario;
    case 3: return l.num_serie;
    case 4: return quantidadeGuiaA4(l.quantidade);
    default: return l.unidade;
    }
}

QStringList moradaLocal(const QString &morada, const QString &cp, const QString &localidade)
{
    QStringList r{morada, (cp + QLatin1Char(' ') + localidade).trimmed(), QStringLiteral("PT")};
    r.removeAll(QString());
    return r;
}

QFont fonte(double pt, bool negrito = false, bool italico = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pt);
    f.setWeight(negrito ? QFont::Bold : QFont::Normal);
    f.setItalic(italico);
    return f;
}

} // namespace

QString quantidadeGuiaA4(double qtd)
{
    const double centesimas = arredondarCasas(qtd, 2);
    const int casas = std::fabs(qtd - centesimas) > 0.0001 ? 3 : 2;
    return QLocale(QLocale::Portuguese).toString(qtd, 'f', casas);
}

void prepararPaginaA4(QPagedPaintDevice &paginas)
{
    if (auto *printer = dynamic_cast<QPrinter *>(&paginas))
        printer->setFullPage(true);
    paginas.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
}

bool desenharGuiaA4(QPagedPaintDevice &printer, DatabaseManager *db, const Guia &g, const QStringList &vias)
{
    if (vias.isEmpty())
        return true;
    const double k = printer.logicalDpiX() / 25.4;
    const bool ga = g.doc_type == QLatin1String("GA");
    const bool pt = AppFiscal::modulo() == QLatin1String("PT");
    const QString nomeFiscal = AppFiscal::dadoLoja(QStringLiteral("nome_fiscal"));
    const QString empresa = nomeFiscal.isEmpty() ? AppFiscal::dadoLoja(QStringLiteral("nome")) : nomeFiscal;
    const QString rotuloNif = AppFiscal::modulo() == QLatin1String("MZ") ? QStringLiteral("NUIT") : t(QStringLiteral("guia.pdf_nif"));
    const QString titulo = ga ? t(QStringLiteral("guia.pdf_titulo_GA"))
                              : t(g.doc_global ? QStringLiteral("guia.pdf_titulo_GT_global") : QStringLiteral("guia.pdf_titulo_GT"));
    QString nomeCarga, nomeDescarga;
    const QList<ArmazemRede> armazens = db->armazensRede();
    for (const ArmazemRede &a : armazens) {
        if (a.id <= 0)
            continue;
        if (a.id == g.carga_armazem_id)
            nomeCarga = a.nome;
        if (a.id == g.descarga_armazem_id)
            nomeDescarga = a.nome;
    }
    QString processado;
    if (pt) {
        if (!g.key_chrs.isEmpty())
            processado = g.key_chrs + QLatin1Char('-');
        processado += t(QStringLiteral("guia.pdf_processado_cert"),
                        {{QStringLiteral("n"), g.nr_cert > 0 ? QString::number(g.nr_cert) : QStringLiteral("TESTE")}});
    } else {
        processado = t(QStringLiteral("guia.pdf_processado"));
    }
    const bool demo = db->modoDemo();
    const QString software = demo ? t(QStringLiteral("guia.pdf_demo_rodape")) + QStringLiteral("   ·   ") +
                                        t(QStringLiteral("guia.pdf_software"))
                                  : t(QStringLiteral("guia.pdf_software"));
    QString linhaEmpresa = empresa;
    if (g.num_operador >= 1) {
        const QString op = db->nomeOperadorQml(g.num_operador);
        if (!op.isEmpty())
            linhaEmpresa += QStringLiteral("   ·   ") + t(QStringLiteral("guia.pdf_operador")) + QStringLiteral(": ") + op;
    }
    std::vector<std::vector<bool>> qr;
    if (pt && !g.atcud.isEmpty()) {
        const QString texto = DatabaseManager::textoQrGuia(g);
        if (!texto.isEmpty()) {
            try {
                const QByteArray utf8 = texto.toUtf8();
                const qrcodegen::QrCode c = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
                const int n = c.getSize();
                qr.assign(size_t(n), std::vector<bool>(size_t(n)));
                for (int r = 0; r < n; ++r) {
                    for (int c2 = 0; c2 < n; ++c2)
                        qr[size_t(r)][size_t(c2)] = c.getModule(c2, r);
                }
            } catch (const std::exception &) {
                qr.clear();
            }
        }
    }
    const QStringList moradaCarga = moradaLocal(g.carga_morada, g.carga_cp, g.carga_localidade);
    const QStringList moradaDescarga = moradaLocal(g.descarga_morada, g.descarga_cp, g.descarga_localidade);
    QStringList moradaLoja{AppFiscal::dadoLoja(QStringLiteral("morada")),
                           AppFiscal::dadoLoja(QStringLiteral("cp")) + QLatin1Char(' ') +
                               AppFiscal::dadoLoja(QStringLiteral("localidade")),
                           AppFiscal::dadoLoja(QStringLiteral("pais"))};
    QStringList idsLoja;
    for (const auto &[rotulo, campo] : {std::pair{rotuloNif, QStringLiteral("nif")},
                                        std::pair{t(QStringLiteral("guia.pdf_telefone")), QStringLiteral("telefone")},
                                        std::pair{t(QStringLiteral("guia.pdf_email")), QStringLiteral("email")}}) {
        const QString v = AppFiscal::dadoLoja(campo);
        if (!v.trimmed().isEmpty())
            idsLoja << rotulo + QStringLiteral(": ") + v;
    }
    QStringList dest{t(QStringLiteral("guia.pdf_exmos")), g.dest_nome};
    if (!g.dest_morada.isEmpty())
        dest << g.dest_morada;
    if (const QString cpLoc = (g.dest_cp + QLatin1Char(' ') + g.dest_localidade).trimmed(); !cpLoc.isEmpty())
        dest << cpLoc;
    if (!g.dest_nif.isEmpty())
        dest << rotuloNif + QStringLiteral(": ") + g.dest_nif;
    const QString inicio = QDateTime::fromString(g.inicio_transporte, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QList<std::pair<QString, QString>> info{
        {t(QStringLiteral("guia.pdf_data_doc")), g.d_doc},
        {t(QStringLiteral("guia.pdf_hora")), g.h_doc.left(5)},
        {t(QStringLiteral("guia.pdf_inicio")), inicio},
        {t(QStringLiteral("guia.pdf_matricula")), g.matricula},
        {t(QStringLiteral("guia.pdf_codigo_at")), g.at_codigo.isEmpty() ? QStringLiteral("—") : g.at_codigo},
        {t(QStringLiteral("guia.pdf_loja")), AppFiscal::dadoLoja(QStringLiteral("nome"))}};
    const double larguraInfo[] = {24, 16, 32, 26, 52, 36};
    const Coluna *colunas = ga ? COLUNAS_GA : COLUNAS_GT;
    const int nColunas = ga ? 6 : 4;
    QStringList titulosColunas;
    for (int c = 0; c < nColunas; ++c)
        titulosColunas << t(QString::fromLatin1(colunas[c].chave));
    const QString referencia = referenciaGuia(g);
    const int nLinhas = int(g.linhas.size());
    const int paginas = std::max(1, (nLinhas + LINHAS_POR_PAGINA_A4 - 1) / LINHAS_POR_PAGINA_A4);
    QString notaFinal = t(QStringLiteral("guia.pdf_nao_valorizada"));
    if (!g.obs.trimmed().isEmpty())
        notaFinal += QStringLiteral("  ·  ") + g.obs.trimmed();
    if (g.anulado && !g.anulado_motivo.isEmpty())
        notaFinal += QStringLiteral("  ·  ") + t(QStringLiteral("guia.pdf_anulado")) + QStringLiteral(": ") + g.anulado_motivo;
    notaFinal = notaFinal.left(600);

    QPainter p;
    if (!p.begin(&printer))
        return false;
    auto mm = [k](double v) { return v * k; };
    auto celula = [&](double x, double y, double w, double h, QString texto, Qt::Alignment al) {
        const QRectF r(mm(x + 1), mm(y), mm(std::max(w - 2, 0.0)), mm(h));
        const QFontMetricsF fm(p.font(), &printer);
        while (!texto.isEmpty() && fm.horizontalAdvance(texto) > r.width())
            texto.chop(1);
        p.drawText(r, int(al | Qt::AlignVCenter) | Qt::TextSingleLine, texto);
    };
    auto caneta = [&](double largura, const QColor &cor) {
        QPen pen(cor, mm(largura), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    auto linha = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(mm(x1), mm(y1)), QPointF(mm(x2), mm(y2))); };
    auto caixa = [&](double x, double y, double w, double h) { p.drawRect(QRectF(mm(x), mm(y), mm(w), mm(h))); };
    auto texto = [&](const QFont &f, const QColor &cor) {
        p.setFont(f);
        p.setPen(cor);
    };

    bool ok = true;
    bool primeira = true;
    for (const QString &via : vias) {
        for (int pag = 1; pag <= paginas; ++pag) {
            if (!primeira && !printer.newPage())
                ok = false;
            primeira = false;
            if (demo) {
                p.save();
                p.translate(mm(105), mm(150));
                p.rotate(-45);
                texto(fonte(60, true), MARCA_DEMO);
                p.drawText(QRectF(mm(-150), mm(-20), mm(300), mm(40)), Qt::AlignCenter, t(QStringLiteral("guia.pdf_demo_marca")));
                p.restore();
            }
            texto(fonte(14), TINTA);
            celula(12, 10, 150, 7, empresa, Qt::AlignLeft);
            caneta(0.4, REGRA_NOME);
            linha(12, 18, 198, 18);
            texto(fonte(8.5), TINTA);
            double y = 21;
            for (const QString &l : moradaLoja) {
                if (l.trimmed().isEmpty())
                    continue;
                celula(12, y, 90, 4, l, Qt::AlignLeft);
                y += 4;
            }
            for (const QString &l : idsLoja) {
                celula(12, y, 90, 4, l, Qt::AlignLeft);
                y += 4;
            }
            if (!g.atcud.isEmpty()) {
                texto(fonte(8.5, true), TINTA);
                celula(138, 20, 60, 4, QStringLiteral("ATCUD:") + g.atcud, Qt::AlignRight);
            }
            if (!qr.empty()) {
                const double m = 28.0 / double(qr.size());
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::black);
                for (size_t r = 0; r < qr.size(); ++r) {
                    for (size_t c = 0; c < qr.size(); ++c) {
                        if (qr[r][c])
                            p.drawRect(QRectF(mm(170 + double(c) * m), mm(25 + double(r) * m), mm(m + 0.02), mm(m + 0.02)));
                    }
                }
                p.setBrush(Qt::NoBrush);
            }
            texto(fonte(8.5), TINTA);
            for (int i = 0; i < dest.size(); ++i)
                celula(108, 56 + 4.2 * i, 90, 4, dest.at(i), Qt::AlignLeft);
            texto(fonte(12.5, true), TITULO);
            celula(12, 82, 140, 6, titulo + QStringLiteral(" | ") + referencia, Qt::AlignLeft);
            texto(fonte(10.5, true), TITULO);
            celula(152, 82, 46, 6, via, Qt::AlignRight);
            if (g.anulado) {
                texto(fonte(11, true), CARIMBO);
                celula(82, 82, 50, 6, t(QStringLiteral("guia.pdf_anulado")), Qt::AlignHCenter);
            }
            caneta(0.25, CAIXAS);
            caixa(12, 90, 186, 13);
            double x = 14;
            for (int i = 0; i < info.size(); ++i) {
                texto(fonte(7.5), TINTA);
                celula(x, 91.8, larguraInfo[i] - 2, 4, info.at(i).first, Qt::AlignLeft);
                texto(fonte(8), TINTA);
                celula(x, 97.5, larguraInfo[i] - 2, 4, info.at(i).second, Qt::AlignLeft);
                x += larguraInfo[i];
            }
            caneta(0.25, CAIXAS);
            caixa(12, 106, 92, 22);
            caixa(106, 106, 92, 22);
            for (const auto &[X, chave, nome, morada] :
                 {std::tuple{12.0, "guia.pdf_carga", nomeCarga, moradaCarga},
                  std::tuple{106.0, "guia.pdf_descarga", nomeDescarga, moradaDescarga}}) {
                texto(fonte(8, true), TINTA);
                QString cab = t(QString::fromLatin1(chave));
                if (!nome.isEmpty())
                    cab += QStringLiteral(" — ") + nome;
                celula(X + 2, 107.5, 88, 4, cab, Qt::AlignLeft);
                texto(fonte(8), TINTA);
                for (int j = 0; j < morada.size(); ++j)
                    celula(X + 2, 111.5 + 4 * j, 88, 4, morada.at(j), Qt::AlignLeft);
            }
            caneta(0.25, CAIXAS);
            caixa(12, 131, 186, 131);
            linha(12, 138, 198, 138);
            x = 12;
            for (int c = 0; c < nColunas; ++c) {
                texto(fonte(7.5), TINTA);
                celula(x + 0.5, 132.5, colunas[c].largura - 1, 4, titulosColunas.at(c), colunas[c].alinhamento);
                x += colunas[c].largura;
                if (c == nColunas - 1)
                    continue;
                caneta(0.15, SEPARADORES);
                for (double d = 131; d < 242; d += 1.8)
                    linha(x, d, x, std::min(d + 0.9, 242.0));
            }
            texto(fonte(8), TINTA);
            const int inicioLinhas = (pag - 1) * LINHAS_POR_PAGINA_A4;
            for (int r = 0; r < LINHAS_POR_PAGINA_A4 && inicioLinhas + r < nLinhas; ++r) {
                const GuiaLinha &l = g.linhas.at(inicioLinhas + r);
                x = 12;
                for (int c = 0; c < nColunas; ++c) {
                    celula(x + 0.5, 140 + 4.6 * r, colunas[c].largura - 1, 4.6, campoLinha(l, colunas[c].campo),
                           colunas[c].alinhamento);
                    x += colunas[c].largura;
                }
            }
            caneta(0.25, CAIXAS);
            linha(12, 242, 198, 242);
            texto(fonte(7.5, false, true), TINTA);
            if (pag < paginas)
                celula(14, 256, 182, 4, t(QStringLiteral("guia.pdf_continua")), Qt::AlignRight);
            else
                p.drawText(QRectF(mm(15), mm(243), mm(180), mm(16)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, notaFinal);
            caneta(0.3, REGRA_RODAPE);
            linha(12, 280, 198, 280);
            texto(fonte(7), TEXTO_RODAPE);
            celula(12, 281.5, 150, 3.6, processado, Qt::AlignLeft);
            texto(fonte(7, false, true), TEXTO_RODAPE);
            celula(162, 281.5, 36, 3.6, t(QStringLiteral("guia.pdf_pag")) + QStringLiteral(" %1/%2").arg(pag).arg(paginas),
                   Qt::AlignRight);
            texto(fonte(7), TEXTO_RODAPE);
            celula(12, 285.1, 186, 3.6, software, Qt::AlignLeft);
            texto(fonte(7), RODAPE_FINAL);
            celula(12, 288.7, 186, 3.6, linhaEmpresa, Qt::AlignLeft);
        }
    }
    return p.end() && ok;
}
