#include "db/Migracoes.h"

// Numbered layout changes, oldest first. A record with a check column counts
// as done when that column exists; the others only create what is missing.
// No ";" or "--" inside quoted literals: the runner splits without regard to quotes.

// A table the back office exchanges gets its identity there: a uid, unique,
// and the flag of a row waiting to be sent.
#define IDENTIDADE_SYNC(t)                                                                                     \
    "ALTER TABLE " t " ADD COLUMN uid VARCHAR(36);"                                                            \
    "ALTER TABLE " t " ADD COLUMN sync_pendente TINYINT(1) NOT NULL DEFAULT 0;"                                \
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_" t "_uid ON " t " (uid)"
// The partial index of a table's rows waiting to be sent, in id order.
#define INDICE_PENDENTES(t) "CREATE INDEX IF NOT EXISTS idx_" t "_sync_pendente ON " t " (id) WHERE sync_pendente = 1"

const Migracao MIGRACOES[] = {
    {1, "mesas.ativo", "mesas", "ativo",
     "ALTER TABLE mesas ADD COLUMN ativo TINYINT(1) NOT NULL DEFAULT 1"},
    {2, "mesas.ordem", "mesas", "ordem",
     "ALTER TABLE mesas ADD COLUMN ordem INTEGER NOT NULL DEFAULT 0"},
    {3, "contas_abertas.atualizado_em", "contas_abertas", "atualizado_em",
     "ALTER TABLE contas_abertas ADD COLUMN atualizado_em TEXT"},
    {4, "zonas.ordem", "zonas", "ordem",
     "ALTER TABLE zonas ADD COLUMN ordem INTEGER NOT NULL DEFAULT 0"},
    {5, "zonas.ativo", "zonas", "ativo",
     "ALTER TABLE zonas ADD COLUMN ativo TINYINT(1) NOT NULL DEFAULT 1"},
    {6, "artigos.flg_venda", "artigos", "flg_venda",
     "ALTER TABLE artigos ADD COLUMN flg_venda TINYINT(1) NOT NULL DEFAULT 1"},
    {7, "utilizadores.idioma", "utilizadores", "idioma",
     "ALTER TABLE utilizadores ADD COLUMN idioma VARCHAR(5) DEFAULT NULL"},
    {8, "artigos.seccao_id", "artigos", "seccao_id",
     "ALTER TABLE artigos ADD COLUMN seccao_id INTEGER"},
    {9, "familias.ativo", "familias", "ativo",
     "ALTER TABLE familias ADD COLUMN ativo TINYINT(1) NOT NULL DEFAULT 1"},
    {10, "tabelas da comanda de produção (seccoes/impressoras/mesa_comandas_enviadas/pedido_anulacoes)", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS seccoes ("
     "id INTEGER PRIMARY KEY, "
     "nome VARCHAR(60) NOT NULL, "
     "impressora_id INTEGER, "
     "ordem INTEGER NOT NULL DEFAULT 0, "
     "ativo TINYINT(1) NOT NULL DEFAULT 1"
     ");"
     "CREATE TABLE IF NOT EXISTS impressoras ("
     "id INTEGER PRIMARY KEY, "
     "nome VARCHAR(80) NOT NULL, "
     "tipo VARCHAR(10) NOT NULL DEFAULT 'fisica', "
     "destino VARCHAR(150), "
     "ordem INTEGER NOT NULL DEFAULT 0, "
     "ativo TINYINT(1) NOT NULL DEFAULT 1"
     ");"
     "CREATE TABLE IF NOT EXISTS mesa_comandas_enviadas ("
     "mesa_id INTEGER NOT NULL, "
     "artigo_id INTEGER NOT NULL, "
     "qtd DECIMAL(12,3) NOT NULL DEFAULT 0, "
     "PRIMARY KEY (mesa_id, artigo_id)"
     ");"
     "CREATE TABLE IF NOT EXISTS pedido_anulacoes ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "mesa_id INTEGER, "
     "mesa_nome VARCHAR(50), "
     "artigo_id INTEGER, "
     "codigo VARCHAR(50), "
     "designacao VARCHAR(255), "
     "seccao VARCHAR(60), "
     "qtd DECIMAL(12,3) NOT NULL DEFAULT 0, "
     "num_operador INTEGER, "
     "criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
     "uid VARCHAR(36)"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_anulacoes_uid ON pedido_anulacoes (uid);"
     "CREATE INDEX IF NOT EXISTS idx_artigos_seccao ON artigos (seccao_id)"},
    {11, "caixa_sessao.uid", "caixa_sessao", "uid",
     "ALTER TABLE caixa_sessao ADD COLUMN uid VARCHAR(36);"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_caixasessao_uid ON caixa_sessao (uid)"},
    {12, "artigos.uid", "artigos", "uid", IDENTIDADE_SYNC("artigos")},
    {13, "artigos.flg_compra/iva_compra/stock_minimo", "artigos", "flg_compra",
     "ALTER TABLE artigos ADD COLUMN flg_compra TINYINT(1) NOT NULL DEFAULT 0;"
     "ALTER TABLE artigos ADD COLUMN iva_compra DECIMAL(5,2) NOT NULL DEFAULT 23.00;"
     "ALTER TABLE artigos ADD COLUMN stock_minimo DECIMAL(12,3) NOT NULL DEFAULT 0"},
    {14, "seccoes.uid/sync_pendente", "seccoes", "uid", IDENTIDADE_SYNC("seccoes")},
    {15, "impressoras.uid/sync_pendente", "impressoras", "uid", IDENTIDADE_SYNC("impressoras")},
    {16, "familias.uid/sync_pendente", "familias", "uid", IDENTIDADE_SYNC("familias")},
    {17, "utilizadores.email/uid/sync_pendente", "utilizadores", "uid",
     "ALTER TABLE utilizadores ADD COLUMN email VARCHAR(190);" IDENTIDADE_SYNC("utilizadores")},
    {18, "utilizadores.papel", "utilizadores", "papel",
     "ALTER TABLE utilizadores ADD COLUMN papel VARCHAR(20) DEFAULT NULL"},
    {19, "tabela papel_permissoes (cache local das permissões por papel)", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS papel_permissoes ("
     "papel VARCHAR(20) NOT NULL, "
     "grupo VARCHAR(30) NOT NULL, "
     "permitido TINYINT(1) NOT NULL DEFAULT 1, "
     "PRIMARY KEY (papel, grupo)"
     ")"},
    {20, "docs.cliente_morada/cliente_cp/cliente_localidade", "docs", "cliente_morada",
     "ALTER TABLE docs ADD COLUMN cliente_morada VARCHAR(150);"
     "ALTER TABLE docs ADD COLUMN cliente_cp VARCHAR(20);"
     "ALTER TABLE docs ADD COLUMN cliente_localidade VARCHAR(80)"},
    {21, "artigos.apagado", "artigos", "apagado",
     "ALTER TABLE artigos ADD COLUMN apagado TINYINT(1) NOT NULL DEFAULT 0"},
    {22, "impressoras.por_defeito", "impressoras", "por_defeito",
     "ALTER TABLE impressoras ADD COLUMN por_defeito TINYINT(1) NOT NULL DEFAULT 0"},
    {23, "tabela comentarios", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS comentarios ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "descricao VARCHAR(120) NOT NULL, "
     "uid VARCHAR(36), "
     "sync_pendente TINYINT(1) NOT NULL DEFAULT 0"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_comentarios_uid ON comentarios (uid)"},
    {24, "artigos.iva_codigo/iva_compra_codigo", "artigos", "iva_codigo",
     "ALTER TABLE artigos ADD COLUMN iva_codigo VARCHAR(20);"
     "ALTER TABLE artigos ADD COLUMN iva_compra_codigo VARCHAR(20)"},
    {25, "tabela balancas", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS balancas ("
     "id INTEGER PRIMARY KEY, "
     "nome VARCHAR(80) NOT NULL, "
     "tipo VARCHAR(10) NOT NULL DEFAULT 'rede', "
     "destino VARCHAR(150), "
     "protocolo VARCHAR(20) NOT NULL DEFAULT 'generico', "
     "ordem INTEGER NOT NULL DEFAULT 0, "
     "ativo TINYINT(1) NOT NULL DEFAULT 1, "
     "uid VARCHAR(36), "
     "sync_pendente TINYINT(1) NOT NULL DEFAULT 0"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_balancas_uid ON balancas (uid)"},
    {26, "balancas.modelo", "balancas", "modelo",
     "ALTER TABLE balancas ADD COLUMN modelo VARCHAR(40)"},
    {27, "familias.familia_pai", "familias", "familia_pai",
     "ALTER TABLE familias ADD COLUMN familia_pai INTEGER DEFAULT NULL"},
    {28, "tabela sync_log", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS sync_log ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
     "operacao VARCHAR(30) NOT NULL, "
     "ok TINYINT(1) NOT NULL DEFAULT 0, "
     "mensagem TEXT, "
     "registos INTEGER"
     ")"},
    {29, "tabelas grupos_opcoes/opcoes_grupo_itens/artigo_grupos_opcoes", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS grupos_opcoes ("
     "id INTEGER PRIMARY KEY, "
     "nome VARCHAR(100) NOT NULL, "
     "selecao_min INTEGER NOT NULL DEFAULT 0, "
     "selecao_max INTEGER NOT NULL DEFAULT 1"
     ");"
     "CREATE TABLE IF NOT EXISTS opcoes_grupo_itens ("
     "id INTEGER PRIMARY KEY, "
     "grupo_id INTEGER NOT NULL, "
     "nome VARCHAR(100) NOT NULL, "
     "preco_extra DECIMAL(10,2) NOT NULL DEFAULT 0, "
     "padrao TINYINT(1) NOT NULL DEFAULT 0, "
     "ordem INTEGER NOT NULL DEFAULT 0"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_opcgrupoitens_grupo ON opcoes_grupo_itens (grupo_id);"
     "CREATE TABLE IF NOT EXISTS artigo_grupos_opcoes ("
     "id INTEGER PRIMARY KEY, "
     "artigo_id INTEGER NOT NULL, "
     "grupo_id INTEGER NOT NULL, "
     "ordem INTEGER NOT NULL DEFAULT 0"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_artgrupopc_artigo ON artigo_grupos_opcoes (artigo_id);"
     "CREATE INDEX IF NOT EXISTS idx_artgrupopc_grupo ON artigo_grupos_opcoes (grupo_id)"},
    {30, "tabela artigo_barcodes", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS artigo_barcodes ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "artigo_uid VARCHAR(36) NOT NULL, "
     "codigo VARCHAR(30) NOT NULL, "
     "quantidade DECIMAL(10,3) NOT NULL DEFAULT 1, "
     "preco_override DECIMAL(10,2), "
     "uid VARCHAR(36), "
     "sync_pendente TINYINT(1) NOT NULL DEFAULT 0"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_artbarcodes_codigo ON artigo_barcodes (codigo);"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_artbarcodes_uid ON artigo_barcodes (uid);"
     "CREATE INDEX IF NOT EXISTS idx_artbarcodes_artigo_uid ON artigo_barcodes (artigo_uid)"},
    {31, "tabela log_auditoria", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS log_auditoria ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
     "tipo VARCHAR(40) NOT NULL, "
     "operador_id INTEGER, "
     "operador_nome VARCHAR(120), "
     "entidade VARCHAR(30), "
     "entidade_id INTEGER, "
     "valor_anterior TEXT, "
     "valor_novo TEXT, "
     "detalhe TEXT"
     ")"},
    {32, "doc_linhas.desconto/desconto_pct", "doc_linhas", "desconto",
     "ALTER TABLE doc_linhas ADD COLUMN desconto DECIMAL(12,2) DEFAULT 0;"
     "ALTER TABLE doc_linhas ADD COLUMN desconto_pct DECIMAL(5,2) DEFAULT 0"},
    {33, "consulta_linhas.desconto/desconto_pct", "consulta_linhas", "desconto",
     "ALTER TABLE consulta_linhas ADD COLUMN desconto DECIMAL(12,2) DEFAULT 0;"
     "ALTER TABLE consulta_linhas ADD COLUMN desconto_pct DECIMAL(5,2) DEFAULT 0"},
    {34, "tabelas quebras/quebra_linhas", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS quebras ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "numero INTEGER NOT NULL, "
     "posto INTEGER NOT NULL DEFAULT 1, "
     "data VARCHAR(10) NOT NULL, "
     "hora VARCHAR(8), "
     "motivo VARCHAR(30), "
     "obs VARCHAR(255), "
     "num_operador INTEGER, "
     "armazem_id INTEGER, "
     "mesa_nome VARCHAR(60), "
     "valor_total DECIMAL(12,2) DEFAULT 0, "
     "criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')), "
     "uid VARCHAR(36)"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_quebras_uid ON quebras (uid);"
     "CREATE TABLE IF NOT EXISTS quebra_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "quebra_id INTEGER NOT NULL, "
     "artigo_id INTEGER, "
     "codigo VARCHAR(50), "
     "designacao VARCHAR(255), "
     "quantidade DECIMAL(12,3) NOT NULL DEFAULT 0, "
     "motivo VARCHAR(30), "
     "custo_unit DECIMAL(10,2), "
     "valor DECIMAL(10,2)"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_quebralinhas_quebra ON quebra_linhas (quebra_id)"},
    {35, "tabelas clientes/recibos/recibo_linhas", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS clientes ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "contribuinte VARCHAR(20) NOT NULL, "
     "nome VARCHAR(120) NOT NULL DEFAULT '', "
     "morada VARCHAR(150), "
     "cod_postal VARCHAR(20), "
     "localidade VARCHAR(80), "
     "telefone VARCHAR(30), "
     "email VARCHAR(120), "
     "limite_credito DECIMAL(12,2) NOT NULL DEFAULT 0, "
     "ativo TINYINT(1) NOT NULL DEFAULT 1, "
     "sincronizado TINYINT(1) NOT NULL DEFAULT 0, "
     "sync_pendente TINYINT(1) NOT NULL DEFAULT 0"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_clientes_nif ON clientes (contribuinte);"
     "CREATE TABLE IF NOT EXISTS recibos ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "tipo_doc INTEGER NOT NULL DEFAULT 11, "
     "doc_type VARCHAR(5) NOT NULL DEFAULT 'RG', "
     "doc_serie VARCHAR(20) NOT NULL, "
     "posto INTEGER NOT NULL DEFAULT 1, "
     "numero INTEGER NOT NULL, "
     "d_doc VARCHAR(10) NOT NULL, "
     "h_doc VARCHAR(8), "
     "contribuinte VARCHAR(20), "
     "nome_cf VARCHAR(120), "
     "valor DECIMAL(12,2) NOT NULL DEFAULT 0, "
     "recebido DECIMAL(12,2) DEFAULT 0, "
     "num_form_pag INTEGER, "
     "des_form_pag VARCHAR(255), "
     "atcud VARCHAR(40), "
     "num_operador INTEGER, "
     "obs VARCHAR(255), "
     "anulado TINYINT(1) NOT NULL DEFAULT 0, "
     "uid VARCHAR(36)"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_recibos_uid ON recibos (uid);"
     "CREATE TABLE IF NOT EXISTS recibo_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "recibo_id INTEGER NOT NULL, "
     "doc_id INTEGER, "
     "doc_uid VARCHAR(36), "
     "doc_ref VARCHAR(40), "
     "valor DECIMAL(12,2) NOT NULL DEFAULT 0"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_recibolinhas_recibo ON recibo_linhas (recibo_id)"},
    {36, "seccoes.modo_envio", "seccoes", "modo_envio",
     "ALTER TABLE seccoes ADD COLUMN modo_envio VARCHAR(10) NOT NULL DEFAULT 'impressora'"},
    {37, "tabelas producao_pedidos/producao_linhas", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS producao_pedidos ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "uid VARCHAR(36), "
     "seccao_id INTEGER, "
     "seccao_nome VARCHAR(60), "
     "mesa_id INTEGER, "
     "mesa_nome VARCHAR(50), "
     "origem VARCHAR(10) NOT NULL DEFAULT 'mesa', "
     "operador_nome VARCHAR(80), "
     "posto INTEGER, "
     "anulacao TINYINT(1) NOT NULL DEFAULT 0, "
     "estado VARCHAR(12) NOT NULL DEFAULT 'novo', "
     "criado_em TEXT NOT NULL, "
     "preparacao_em TEXT, "
     "pronto_em TEXT"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_producao_uid ON producao_pedidos (uid);"
     "CREATE INDEX IF NOT EXISTS idx_producao_seccao_estado ON producao_pedidos (seccao_id, estado);"
     "CREATE TABLE IF NOT EXISTS producao_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "pedido_id INTEGER NOT NULL, "
     "designacao VARCHAR(255), "
     "qtd DECIMAL(12,3) NOT NULL DEFAULT 0, "
     "comentarios VARCHAR(500)"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_producao_linhas_pedido ON producao_linhas (pedido_id)"},
    {38, "contas_abertas.cliente_fiscal", "contas_abertas", "cliente_fiscal",
     "ALTER TABLE contas_abertas ADD COLUMN cliente_fiscal TEXT"},
    {39, "contas_abertas.aberta_em", "contas_abertas", "aberta_em",
     "ALTER TABLE contas_abertas ADD COLUMN aberta_em TEXT"},
    {40, "utilizadores.zonas_acesso", "utilizadores", "zonas_acesso",
     "ALTER TABLE utilizadores ADD COLUMN zonas_acesso TEXT DEFAULT NULL"},
    {41, "artigos.iva_isencao", "artigos", "iva_isencao",
     "ALTER TABLE artigos ADD COLUMN iva_isencao VARCHAR(5) DEFAULT NULL"},
    {42, "tabela fiscal_isencoes", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS fiscal_isencoes ("
     "codigo VARCHAR(5) PRIMARY KEY, "
     "mencao VARCHAR(100) NOT NULL, "
     "mencao_saft VARCHAR(60) NOT NULL, "
     "ordem INTEGER NOT NULL DEFAULT 0"
     ")"},
    {43, "doc_linhas.iva_isencao/iva_isencao_mencao", "doc_linhas", "iva_isencao",
     "ALTER TABLE doc_linhas ADD COLUMN iva_isencao VARCHAR(5) DEFAULT NULL;"
     "ALTER TABLE doc_linhas ADD COLUMN iva_isencao_mencao VARCHAR(255) DEFAULT NULL"},
    {44, "artigos.taxa_sdr/iva_takeaway_codigo/saft_tipo", "artigos", "taxa_sdr",
     "ALTER TABLE artigos ADD COLUMN taxa_sdr TINYINT(1) DEFAULT 0;"
     "ALTER TABLE artigos ADD COLUMN iva_takeaway_codigo VARCHAR(20) DEFAULT NULL;"
     "ALTER TABLE artigos ADD COLUMN saft_tipo CHAR(1) DEFAULT NULL"},
    {45, "zonas.cobra_sdr/takeaway", "zonas", "cobra_sdr",
     "ALTER TABLE zonas ADD COLUMN cobra_sdr TINYINT(1) DEFAULT 0;"
     "ALTER TABLE zonas ADD COLUMN takeaway TINYINT(1) DEFAULT 0"},
    {46, "artigos.sdr_unidades", "artigos", "sdr_unidades",
     "ALTER TABLE artigos ADD COLUMN sdr_unidades INTEGER DEFAULT 1"},
    {47, "artigo_barcodes.apagado", "artigo_barcodes", "apagado",
     "ALTER TABLE artigo_barcodes ADD COLUMN apagado TINYINT(1) DEFAULT 0"},
    {48, "doc_linhas.artigo_uid", "doc_linhas", "artigo_uid",
     "ALTER TABLE doc_linhas ADD COLUMN artigo_uid VARCHAR(36) DEFAULT NULL"},
    {49, "consulta_linhas.artigo_uid", "consulta_linhas", "artigo_uid",
     "ALTER TABLE consulta_linhas ADD COLUMN artigo_uid VARCHAR(36) DEFAULT NULL"},
    {50, "utilizadores.pin_alterar", "utilizadores", "pin_alterar",
     "ALTER TABLE utilizadores ADD COLUMN pin_alterar TINYINT(1) DEFAULT 0"},
    {51, "docs.doc_origem_uid/nc_motivo", "docs", "doc_origem_uid",
     "ALTER TABLE docs ADD COLUMN doc_origem_uid VARCHAR(36) DEFAULT NULL;"
     "ALTER TABLE docs ADD COLUMN nc_motivo VARCHAR(255) DEFAULT NULL"},
    {52, "grupos_opcoes.uid/sync_pendente/eliminado", "grupos_opcoes", "uid",
     "ALTER TABLE grupos_opcoes ADD COLUMN uid VARCHAR(36);"
     "ALTER TABLE grupos_opcoes ADD COLUMN sync_pendente TINYINT(1) NOT NULL DEFAULT 0;"
     "ALTER TABLE grupos_opcoes ADD COLUMN eliminado TINYINT(1) NOT NULL DEFAULT 0;"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_grupos_opcoes_uid ON grupos_opcoes (uid)"},
    {53, "tabelas guias/guia_linhas", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS guias ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "uid VARCHAR(36) NOT NULL, "
     "posto INTEGER NOT NULL DEFAULT 1, "
     "tipo_doc INTEGER NOT NULL, "
     "doc_type VARCHAR(2) NOT NULL, "
     "doc_serie VARCHAR(20) NOT NULL, "
     "numero INTEGER NOT NULL, "
     "atcud VARCHAR(40) NOT NULL DEFAULT '', "
     "key_bin BLOB, "
     "key_chrs CHAR(4) NOT NULL DEFAULT '', "
     "key_version INTEGER NOT NULL DEFAULT 1, "
     "nr_cert INTEGER NOT NULL DEFAULT 0, "
     "d_doc VARCHAR(10) NOT NULL, "
     "h_doc VARCHAR(8) NOT NULL, "
     "estado CHAR(1) NOT NULL DEFAULT 'N', "
     "anulado TINYINT(1) NOT NULL DEFAULT 0, "
     "anulado_motivo VARCHAR(255), "
     "anulado_em TEXT, "
     "anulado_por INTEGER, "
     "dest_nif VARCHAR(20) NOT NULL DEFAULT '', "
     "dest_nome VARCHAR(100) NOT NULL DEFAULT '', "
     "dest_morada VARCHAR(200) NOT NULL DEFAULT '', "
     "dest_cp VARCHAR(20) NOT NULL DEFAULT '', "
     "dest_localidade VARCHAR(80) NOT NULL DEFAULT '', "
     "dest_pais CHAR(2) NOT NULL DEFAULT 'PT', "
     "carga_armazem_id INTEGER, "
     "carga_morada VARCHAR(200) NOT NULL DEFAULT '', "
     "carga_cp VARCHAR(20) NOT NULL DEFAULT '', "
     "carga_localidade VARCHAR(80) NOT NULL DEFAULT '', "
     "carga_pais CHAR(2) NOT NULL DEFAULT 'PT', "
     "descarga_armazem_id INTEGER, "
     "descarga_morada VARCHAR(200) NOT NULL DEFAULT '', "
     "descarga_cp VARCHAR(20) NOT NULL DEFAULT '', "
     "descarga_localidade VARCHAR(80) NOT NULL DEFAULT '', "
     "descarga_pais CHAR(2) NOT NULL DEFAULT 'PT', "
     "inicio_transporte TEXT NOT NULL, "
     "fim_transporte TEXT, "
     "matricula VARCHAR(20) NOT NULL DEFAULT '', "
     "tot_valor DECIMAL(12,2) NOT NULL DEFAULT 0, "
     "stock_destino_central TINYINT(1) NOT NULL DEFAULT 0, "
     "obs VARCHAR(500), "
     "guia_origem_uid VARCHAR(36), "
     "at_estado VARCHAR(15) NOT NULL DEFAULT 'nao_comunicada', "
     "at_codigo VARCHAR(40) NOT NULL DEFAULT '', "
     "at_msg VARCHAR(255), "
     "at_comunicada_em TEXT, "
     "num_operador INTEGER, "
     "criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')), "
     "sync_pendente TINYINT(1) NOT NULL DEFAULT 1, "
     "UNIQUE (doc_serie, tipo_doc, posto, numero)"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_guias_uid ON guias (uid);"
     "CREATE TABLE IF NOT EXISTS guia_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "guia_id INTEGER NOT NULL, "
     "linha INTEGER NOT NULL, "
     "artigo_id INTEGER, "
     "artigo_uid VARCHAR(36), "
     "codigo VARCHAR(50) NOT NULL DEFAULT '', "
     "descricao VARCHAR(200) NOT NULL, "
     "quantidade DECIMAL(12,3) NOT NULL DEFAULT 1, "
     "unidade VARCHAR(10) NOT NULL DEFAULT 'un', "
     "preco_unit DECIMAL(12,4) NOT NULL DEFAULT 0, "
     "num_inventario VARCHAR(40) NOT NULL DEFAULT '', "
     "num_serie VARCHAR(60) NOT NULL DEFAULT ''"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_guia_linhas_guia ON guia_linhas (guia_id)"},
    {54, "guias.doc_global", "guias", "doc_global",
     "ALTER TABLE guias ADD COLUMN doc_global TINYINT(1) NOT NULL DEFAULT 0"},
    {55, "docs.gt_global_ref/atcod/data", "docs", "gt_global_ref",
     "ALTER TABLE docs ADD COLUMN gt_global_ref VARCHAR(60) DEFAULT NULL;"
     "ALTER TABLE docs ADD COLUMN gt_global_atcod VARCHAR(40) DEFAULT NULL;"
     "ALTER TABLE docs ADD COLUMN gt_global_data VARCHAR(10) DEFAULT NULL"},
    {56, "tabela autovenda_fechos", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS autovenda_fechos ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "gt_ref VARCHAR(60) NOT NULL, "
     "matricula VARCHAR(12) NOT NULL DEFAULT '', "
     "fechado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')), "
     "num_operador INTEGER, "
     "resumo TEXT"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_autovenda_fechos_ref ON autovenda_fechos (gt_ref)"},
    {57, "tabelas compras e stocks", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS fornecedores ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "uid VARCHAR(36), "
     "numero INTEGER, "
     "nome VARCHAR(255) NOT NULL, "
     "contribuinte VARCHAR(20), "
     "telefone VARCHAR(30), "
     "telemovel VARCHAR(30), "
     "email VARCHAR(150), "
     "morada VARCHAR(255), "
     "cp VARCHAR(15), "
     "localidade VARCHAR(120), "
     "pais VARCHAR(60), "
     "obs TEXT, "
     "desactivo TINYINT(1) NOT NULL DEFAULT 0, "
     "sync_pendente TINYINT(1) NOT NULL DEFAULT 0, "
     "alterado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_fornecedores_uid ON fornecedores (uid);"
     "CREATE TABLE IF NOT EXISTS compras ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "uid VARCHAR(36), "
     "posto INTEGER NOT NULL DEFAULT 1, "
     "numero INTEGER NOT NULL, "
     "data VARCHAR(10) NOT NULL, "
     "hora VARCHAR(8), "
     "fornecedor_uid VARCHAR(36), "
     "fornecedor_nome VARCHAR(255), "
     "fornecedor_nif VARCHAR(20), "
     "armazem_id INTEGER, "
     "referencia VARCHAR(50) NOT NULL DEFAULT '', "
     "total_sem_iva DECIMAL(12,2) NOT NULL DEFAULT 0, "
     "total_iva DECIMAL(12,2) NOT NULL DEFAULT 0, "
     "total DECIMAL(12,2) NOT NULL DEFAULT 0, "
     "obs VARCHAR(255), "
     "num_operador INTEGER, "
     "criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_compras_uid ON compras (uid);"
     "CREATE TABLE IF NOT EXISTS compra_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "compra_id INTEGER NOT NULL, "
     "artigo_id INTEGER, "
     "artigo_uid VARCHAR(36), "
     "codigo VARCHAR(50), "
     "designacao VARCHAR(255), "
     "quantidade DECIMAL(12,3) NOT NULL DEFAULT 0, "
     "custo_unit DECIMAL(12,4) NOT NULL DEFAULT 0, "
     "iva DECIMAL(5,2) NOT NULL DEFAULT 0, "
     "total DECIMAL(12,2) NOT NULL DEFAULT 0"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_compra_linhas_compra ON compra_linhas (compra_id);"
     "CREATE TABLE IF NOT EXISTS mov_armazem ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "uid VARCHAR(36), "
     "posto INTEGER NOT NULL DEFAULT 1, "
     "numero INTEGER NOT NULL, "
     "tipo VARCHAR(2) NOT NULL, "
     "data VARCHAR(10) NOT NULL, "
     "hora VARCHAR(8), "
     "armazem_id INTEGER, "
     "destino_id INTEGER, "
     "motivo VARCHAR(30), "
     "obs VARCHAR(255), "
     "num_operador INTEGER, "
     "criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_mov_armazem_uid ON mov_armazem (uid);"
     "CREATE TABLE IF NOT EXISTS mov_armazem_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "mov_id INTEGER NOT NULL, "
     "artigo_id INTEGER, "
     "artigo_uid VARCHAR(36), "
     "codigo VARCHAR(50), "
     "designacao VARCHAR(255), "
     "quantidade DECIMAL(12,3) NOT NULL DEFAULT 0"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_mov_armazem_linhas_mov ON mov_armazem_linhas (mov_id);"
     "CREATE TABLE IF NOT EXISTS inventarios ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "uid VARCHAR(36), "
     "posto INTEGER NOT NULL DEFAULT 1, "
     "numero INTEGER NOT NULL, "
     "armazem_id INTEGER, "
     "estado VARCHAR(10) NOT NULL DEFAULT 'aberto', "
     "data_inicio TEXT NOT NULL DEFAULT (datetime('now','localtime')), "
     "data_fim TEXT, "
     "obs VARCHAR(255), "
     "num_operador INTEGER, "
     "sync_pendente TINYINT(1) NOT NULL DEFAULT 0"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_inventarios_uid ON inventarios (uid);"
     "CREATE TABLE IF NOT EXISTS inventario_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "inventario_id INTEGER NOT NULL, "
     "artigo_id INTEGER NOT NULL, "
     "artigo_uid VARCHAR(36), "
     "codigo VARCHAR(50), "
     "designacao VARCHAR(255), "
     "qtd_contada DECIMAL(12,3) NOT NULL DEFAULT 0, "
     "qtd_teorica DECIMAL(12,3), "
     "diferenca DECIMAL(12,3), "
     "contado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_inventario_linhas_art ON inventario_linhas (inventario_id, artigo_id)"},
    {58, "artigos.ultimo_custo", "artigos", "ultimo_custo",
     "ALTER TABLE artigos ADD COLUMN ultimo_custo DECIMAL(12,4) NOT NULL DEFAULT 0"},
    {59, "fornecedores.fora_loja", "fornecedores", "fora_loja",
     "ALTER TABLE fornecedores ADD COLUMN fora_loja TINYINT(1) NOT NULL DEFAULT 0"},
    {60, "compras.pagamento/vencimento/pago", "compras", "pagamento",
     "ALTER TABLE compras ADD COLUMN pagamento VARCHAR(10) NOT NULL DEFAULT '';"
     "ALTER TABLE compras ADD COLUMN vencimento VARCHAR(10);"
     "ALTER TABLE compras ADD COLUMN pago DECIMAL(12,2) NOT NULL DEFAULT 0"},
    {61, "fornecedores.prazo/cond_pag", "fornecedores", "prazo",
     "ALTER TABLE fornecedores ADD COLUMN prazo INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE fornecedores ADD COLUMN cond_pag VARCHAR(100)"},
    {62, "tabelas liquidacoes", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS liquidacoes ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "uid VARCHAR(36), "
     "posto INTEGER NOT NULL DEFAULT 1, "
     "numero INTEGER NOT NULL, "
     "data VARCHAR(10) NOT NULL, "
     "hora VARCHAR(8), "
     "fornecedor_uid VARCHAR(36), "
     "fornecedor_nome VARCHAR(255), "
     "fornecedor_nif VARCHAR(20), "
     "total DECIMAL(12,2) NOT NULL DEFAULT 0, "
     "meio VARCHAR(20) NOT NULL DEFAULT 'numerario', "
     "referencia VARCHAR(60), "
     "obs VARCHAR(255), "
     "num_operador INTEGER, "
     "criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))"
     ");"
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_liquidacoes_uid ON liquidacoes (uid);"
     "CREATE TABLE IF NOT EXISTS liquidacao_linhas ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "liquidacao_id INTEGER NOT NULL, "
     "compra_id INTEGER, "
     "compra_uid VARCHAR(36), "
     "compra_ref VARCHAR(40), "
     "compra_referencia VARCHAR(50), "
     "valor DECIMAL(12,2) NOT NULL DEFAULT 0"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_liquidacao_linhas_liq ON liquidacao_linhas (liquidacao_id)"},
    {63, "artigos.inv_categoria", "artigos", "inv_categoria",
     "ALTER TABLE artigos ADD COLUMN inv_categoria CHAR(1) DEFAULT NULL"},
    {64, "artigos.conteudo_qtd/conteudo_un + etiquetas", "artigos", "conteudo_qtd",
     "ALTER TABLE artigos ADD COLUMN conteudo_qtd DECIMAL(12,3) DEFAULT NULL;"
     "ALTER TABLE artigos ADD COLUMN conteudo_un VARCHAR(5) DEFAULT NULL;"
     "CREATE TABLE IF NOT EXISTS etiqueta_modelos ("
     "id INTEGER PRIMARY KEY, "
     "nome VARCHAR(100) NOT NULL, "
     "tipo VARCHAR(5) NOT NULL DEFAULT 'a4', "
     "desenho VARCHAR(12) NOT NULL DEFAULT 'prateleira', "
     "largura DECIMAL(6,1) NOT NULL, "
     "altura DECIMAL(6,1) NOT NULL, "
     "colunas INTEGER NOT NULL DEFAULT 1, "
     "linhas INTEGER NOT NULL DEFAULT 1, "
     "margem_sup DECIMAL(5,1) NOT NULL DEFAULT 0, "
     "margem_esq DECIMAL(5,1) NOT NULL DEFAULT 0, "
     "espaco_h DECIMAL(5,1) NOT NULL DEFAULT 0, "
     "espaco_v DECIMAL(5,1) NOT NULL DEFAULT 0, "
     "cortes TINYINT(1) NOT NULL DEFAULT 0, "
     "barcode TINYINT(1) NOT NULL DEFAULT 1, "
     "ativo TINYINT(1) NOT NULL DEFAULT 1, "
     "ordem INTEGER NOT NULL DEFAULT 0"
     ");"
     "CREATE TABLE IF NOT EXISTS etiquetas_impressas ("
     "artigo_id INTEGER PRIMARY KEY, "
     "preco DECIMAL(10,2) NOT NULL, "
     "impresso_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))"
     ")"},
    {65, "etiquetas_preco_ref", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS etiquetas_preco_ref ("
     "artigo_id INTEGER PRIMARY KEY, "
     "preco DECIMAL(10,2) NOT NULL, "
     "alterado_em TEXT"
     ");"
     "INSERT OR IGNORE INTO etiquetas_preco_ref (artigo_id, preco, alterado_em) "
     "SELECT a.id, ROUND(COALESCE(a.preco1,0),2), "
     "(SELECT datetime(MAX(l.criado_em),'localtime') FROM log_auditoria l "
     "WHERE l.tipo = 'artigo_preco_alterado' AND l.entidade_id = a.id) "
     "FROM artigos a"},
    {66, "postos_config", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS postos_config ("
     "posto INTEGER NOT NULL, "
     "chave VARCHAR(40) NOT NULL, "
     "valor VARCHAR(255) NOT NULL DEFAULT '', "
     "pendente TINYINT(1) NOT NULL DEFAULT 0, "
     "PRIMARY KEY (posto, chave)"
     ")"},
    // Work done at the till must not scan the history: expected cash reads
    // the receipts of the session's days, a withdrawal numbers its row after
    // the highest lid, customer balances read only open invoices, and the
    // van-sales check counts the documents of one global GT and their
    // credit notes; a new document reads the previous signature of its
    // chain, a credit note looks for an earlier credit of its source, a
    // waste record takes the next number of its station, and a sale finds
    // the consultations of its table's account.
    {67, "índices de desempenho (recibos, caixa, docs)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_recibos_data ON recibos (d_doc);"
     "CREATE INDEX IF NOT EXISTS idx_caixa_lid ON caixa (lid);"
     "CREATE INDEX IF NOT EXISTS idx_docs_cliente_aberto ON docs (contribuinte, pendente) "
     "WHERE doc_type = 'FT' AND anulado = 0 AND pendente <> 0;"
     "CREATE INDEX IF NOT EXISTS idx_docs_gt_global ON docs (gt_global_ref);"
     "CREATE INDEX IF NOT EXISTS idx_docs_origem ON docs (doc_origem_uid);"
     "CREATE INDEX IF NOT EXISTS idx_docs_obs ON docs (obs);"
     "CREATE INDEX IF NOT EXISTS idx_docs_cadeia ON docs (doc_serie, tipo_doc, numero);"
     "CREATE INDEX IF NOT EXISTS idx_quebras_posto ON quebras (posto, numero);"
     "CREATE INDEX IF NOT EXISTS idx_consultas_cadeia ON consultas (doc_serie, tipo_doc, numero);"
     "CREATE INDEX IF NOT EXISTS idx_consultas_conta ON consultas (conta_aberta_id)"},
    // Upgraded databases get the lookup indexes that a new database has from
    // its layout script (tables by zone, sessions by station, lines by
    // document, stock moves by article...). Unique ones are left alone: a
    // duplicate in old data would stop the start.
    {68, "índices do esquema em falta nas bases atualizadas", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_anulacoes_mesa ON pedido_anulacoes (mesa_id);"
     "CREATE INDEX IF NOT EXISTS idx_armazens_ativo ON armazens (ativo);"
     "CREATE INDEX IF NOT EXISTS idx_artcomp_artigo ON artigo_componentes (artigo_id);"
     "CREATE INDEX IF NOT EXISTS idx_artcomp_ing ON artigo_componentes (ingrediente_id);"
     "CREATE INDEX IF NOT EXISTS idx_artcomp_versao ON artigo_componentes (versao_id);"
     "CREATE INDEX IF NOT EXISTS idx_artigos_codigo ON artigos (codigo);"
     "CREATE INDEX IF NOT EXISTS idx_artigos_familia ON artigos (familia);"
     "CREATE INDEX IF NOT EXISTS idx_caixa_posto_data ON caixa (posto, d);"
     "CREATE INDEX IF NOT EXISTS idx_caixa_sessao ON caixa (sessao_id);"
     "CREATE INDEX IF NOT EXISTS idx_caixasessao_posto ON caixa_sessao (posto, estado);"
     "CREATE INDEX IF NOT EXISTS idx_consultalinhas_consulta ON consulta_linhas (consulta_id);"
     "CREATE INDEX IF NOT EXISTS idx_consultas_mesa ON consultas (mesa_id);"
     "CREATE INDEX IF NOT EXISTS idx_consultas_serie ON consultas (doc_serie, tipo_doc, posto, numero);"
     "CREATE INDEX IF NOT EXISTS idx_contas_mesa ON contas_abertas (mesa_id);"
     "CREATE INDEX IF NOT EXISTS idx_doccons_cm ON doc_consultas (consulta_id);"
     "CREATE INDEX IF NOT EXISTS idx_doccons_doc ON doc_consultas (doc_id);"
     "CREATE INDEX IF NOT EXISTS idx_doclinhas_doc ON doc_linhas (doc_id);"
     "CREATE INDEX IF NOT EXISTS idx_docpag_doc ON doc_pagamentos (doc_id);"
     "CREATE INDEX IF NOT EXISTS idx_docs_data ON docs (d_doc);"
     "CREATE INDEX IF NOT EXISTS idx_docs_serie ON docs (doc_serie, tipo_doc, posto, numero);"
     "CREATE INDEX IF NOT EXISTS idx_fichaversoes_artigo ON ficha_versoes (artigo_id, data_inicio);"
     "CREATE INDEX IF NOT EXISTS idx_mesas_zona ON mesas (zona_id);"
     "CREATE INDEX IF NOT EXISTS idx_stockarmazem_armazem ON stock_armazem (armazem_id);"
     "CREATE INDEX IF NOT EXISTS idx_stockmov_armazem ON stock_movimentos (armazem_id);"
     "CREATE INDEX IF NOT EXISTS idx_stockmov_artigo ON stock_movimentos (artigo_id);"
     "CREATE INDEX IF NOT EXISTS idx_stockmov_doc ON stock_movimentos (doc_id);"
     "CREATE INDEX IF NOT EXISTS idx_stockmov_tipo ON stock_movimentos (tipo)"},
    // The period export reads the consultations of a date range instead of
    // scanning the whole history (sales documents already have idx_docs_data).
    {69, "índice do SAF-T (consultas por data)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_consultas_data ON consultas (d_doc)"},
    // Purchasing must not scan its history: a purchase, settlement, warehouse
    // document or stock count takes the next number of its station (and type);
    // supplier accounts and the settlement dialog read only the open purchases
    // on account; opening a count looks for the open count of its warehouse.
    {70, "índices de desempenho (compras, liquidações, armazém, inventários)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_compras_posto ON compras (posto, numero);"
     "CREATE INDEX IF NOT EXISTS idx_compras_abertas ON compras (fornecedor_uid) "
     "WHERE pagamento = 'cc' AND total - pago > 0.005;"
     "CREATE INDEX IF NOT EXISTS idx_liquidacoes_posto ON liquidacoes (posto, numero);"
     "CREATE INDEX IF NOT EXISTS idx_mov_armazem_posto ON mov_armazem (posto, tipo, numero);"
     "CREATE INDEX IF NOT EXISTS idx_inventarios_posto ON inventarios (posto, numero);"
     "CREATE INDEX IF NOT EXISTS idx_inventarios_aberto ON inventarios (armazem_id) WHERE estado = 'aberto'"},
    // Version of an open account: a write names the version it read, so two
    // stations editing one table cannot overwrite each other's lines.
    {71, "contas_abertas.versao", "contas_abertas", "versao",
     "ALTER TABLE contas_abertas ADD COLUMN versao INTEGER NOT NULL DEFAULT 0"},
    // A customer receipt takes the next number of its series and station
    // (MAX(numero) over recibos by doc_serie, tipo_doc and posto) without
    // scanning every receipt ever issued.
    {72, "índice da numeração dos recibos", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_recibos_serie ON recibos (doc_serie, tipo_doc, posto, numero)"},
    // Registrations answered by the serving station, kept a week so that a
    // terminal's retry gets the first answer instead of a second document.
    {73, "pedidos_registo", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS pedidos_registo ("
     "pedido_uid VARCHAR(64) NOT NULL PRIMARY KEY, "
     "op VARCHAR(40) NOT NULL, "
     "resultado TEXT NOT NULL DEFAULT '', "
     "criado_em VARCHAR(19) NOT NULL"
     ");"
     "CREATE INDEX IF NOT EXISTS idx_pedidos_registo_criado ON pedidos_registo (criado_em)"},
    // The SAF-T export walks a period's documents by type, series and number,
    // with their lines in order, without sorting the whole period.
    {74, "índices do SAF-T (ordem dos documentos e das linhas)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_docs_saft ON docs (doc_type, doc_serie, numero, id, d_doc);"
     "CREATE INDEX IF NOT EXISTS idx_consultas_saft ON consultas (doc_type, doc_serie, numero, id, d_doc);"
     "CREATE INDEX IF NOT EXISTS idx_doclinhas_ordem ON doc_linhas (doc_id, linha_f);"
     "CREATE INDEX IF NOT EXISTS idx_consultalinhas_ordem ON consulta_linhas (consulta_id, linha_f);"
     "CREATE INDEX IF NOT EXISTS idx_doccons_ordem ON doc_consultas (doc_id, cm_numero)"},
    // Rows waiting for the back office: the header asks every second whether
    // any is left and the upload reads them in id order; without these a
    // flag query scans the whole table (20,000 articles, every customer).
    {78, "índices parciais das linhas por enviar (sync_pendente = 1)", nullptr, nullptr,
     INDICE_PENDENTES("artigos") ";"
     INDICE_PENDENTES("familias") ";"
     INDICE_PENDENTES("comentarios") ";"
     INDICE_PENDENTES("artigo_barcodes") ";"
     INDICE_PENDENTES("grupos_opcoes") ";"
     INDICE_PENDENTES("utilizadores") ";"
     INDICE_PENDENTES("seccoes") ";"
     INDICE_PENDENTES("impressoras") ";"
     INDICE_PENDENTES("balancas") ";"
     INDICE_PENDENTES("clientes") ";"
     INDICE_PENDENTES("fornecedores") ";"
     INDICE_PENDENTES("inventarios") ";"
     INDICE_PENDENTES("guias")},
    // The documents of a day find their credit notes by origin. The index on
    // doc_origem_uid holds every document, nearly all with NULL, so once the
    // statistics are gathered the planner reads the whole table instead; an
    // index of the documents that have an origin (the credit notes) is read.
    {80, "índice das notas de crédito pela origem", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_docs_origem_nc ON docs (doc_origem_uid) WHERE doc_origem_uid IS NOT NULL"},
    // Transport documents must not scan their history: a new document reads
    // the previous signature of its chain (by series, before its number) and
    // the van's global document in force and its lines are found by the van's
    // warehouse and by reference on every van sale. The partial index holds
    // only the few global documents.
    {85, "índices das guias (cadeia e guia global da autovenda)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_guias_cadeia ON guias (doc_serie, numero, tipo_doc);"
     "CREATE INDEX IF NOT EXISTS idx_guias_global ON guias (descarga_armazem_id, inicio_transporte) "
     "WHERE doc_global = 1"},
    // The annual inventory sums the journal after the reference instant (the
    // stock at a year-end) and between a count and that instant; without an
    // index on criado_em each of these reads the whole journal.
    {86, "índice do inventário anual (movimentos por instante)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_stockmov_criado ON stock_movimentos (criado_em)"},
    // The count page reads a count's lines a page at a time, newest count
    // first, continuing after the last line read (contado_em, id); without
    // this index every page sorts all lines of the count.
    {89, "índice das páginas de linhas de um inventário", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_inventario_linhas_ordem ON inventario_linhas (inventario_id, contado_em, id)"},
    // A history restore looks every document, consultation and cash movement
    // up by uid. Upgraded files lack these indexes (68 left the unique ones
    // out: a duplicate in old data would stop the start), so they get plain
    // ones under the same names; a new file already has the unique ones and
    // this changes nothing there.
    {90, "índices por uid de docs, consultas e caixa (restauro do histórico)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_docs_uid ON docs (uid);"
     "CREATE INDEX IF NOT EXISTS idx_consultas_uid ON consultas (uid);"
     "CREATE INDEX IF NOT EXISTS idx_caixa_uid ON caixa (uid)"},
    // Online table orders launched onto a table: the code is written with the
    // lines, so no crash, restart or second station launches one twice.
    {91, "pedidos_mesa_lancados", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS pedidos_mesa_lancados ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "codigo VARCHAR(64) NOT NULL UNIQUE, "
     "lancado_em VARCHAR(19) NOT NULL"
     ")"},
    // Supplier accounts take a purchase as open when its total and paid
    // amount, each rounded to cents, differ; the open purchases' index must
    // carry that same condition, or the lists read every purchase.
    {92, "índice das compras em aberto (dívida em cêntimos)", nullptr, nullptr,
     "DROP INDEX IF EXISTS idx_compras_abertas;"
     "CREATE INDEX idx_compras_abertas ON compras (fornecedor_uid) "
     "WHERE pagamento = 'cc' AND (ROUND(total * 100) - ROUND(pago * 100)) > 0"},
    // Every van sale counts the credit notes of the sales under the global
    // document in force. Without statistics the planner started from the
    // type (every credit note ever issued, through idx_docs_saft) instead of
    // the few sales of that document. The statement now walks from the
    // sales (CROSS JOIN fixes the order) and finds their credit notes here
    // by origin and type, a match no one-column index can beat; only
    // documents with an origin are held.
    {93, "índice das notas de crédito pela origem e tipo (autovenda)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_docs_nc_origem ON docs (doc_origem_uid, doc_type) "
     "WHERE doc_origem_uid IS NOT NULL"},
    // The master-data families list counts each family's live and active
    // articles on every show and save of the screen: through the family
    // index alone it read every article row (20,000 articles: 15 ms, on the
    // window's thread); this one holds all the count looks at.
    {94, "índice dos artigos por família com o estado (contagens da lista de famílias)", nullptr, nullptr,
     "CREATE INDEX IF NOT EXISTS idx_artigos_familia_estado ON artigos (familia, apagado, desactivo)"},
    // The stations each operator logged in from over the station network, so
    // that a restart does not forget which stations may still log him in
    // while wrong PINs from elsewhere keep him waiting.
    {95, "postos_conhecidos", nullptr, nullptr,
     "CREATE TABLE IF NOT EXISTS postos_conhecidos ("
     "endereco VARCHAR(64) NOT NULL, "
     "operador_id INTEGER NOT NULL, "
     "entrou_em VARCHAR(19) NOT NULL, "
     "PRIMARY KEY (endereco, operador_id)"
     ")"},
};
const std::size_t MIGRACOES_N = sizeof(MIGRACOES) / sizeof(MIGRACOES[0]);

#undef IDENTIDADE_SYNC
#undef INDICE_PENDENTES
