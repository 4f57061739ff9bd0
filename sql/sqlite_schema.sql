PRAGMA foreign_keys = OFF;

-- Shop database layout (SQLite). No foreign keys: columns that point to
-- another table are plain ids or uids kept consistent by the code.
-- Statements are separated by ";" and comments start with "--"; the script
-- runner splits without regard to quotes, so neither may appear inside a
-- quoted literal. Tables and columns added here also get a migration record.

-- ---------------------------------------------------------------------------
-- Sales floor, catalogue, option groups, recipes, VAT exemption reasons
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS zonas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nome VARCHAR(80) NOT NULL,
    ordem INTEGER NOT NULL DEFAULT 0,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    armazem_id INTEGER,
    cobra_sdr TINYINT(1) DEFAULT 0,
    takeaway TINYINT(1) DEFAULT 0
);

CREATE TABLE IF NOT EXISTS mesas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nome VARCHAR(60) NOT NULL,
    lugares INTEGER NOT NULL DEFAULT 4,
    zona_id INTEGER,
    multi_conta TINYINT(1) NOT NULL DEFAULT 0,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    ordem INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_mesas_zona ON mesas (zona_id);

CREATE TABLE IF NOT EXISTS familias (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nome VARCHAR(80) NOT NULL,
    cor_hex VARCHAR(9),
    img VARCHAR(255),
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0,
    familia_pai INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_familias_uid ON familias (uid);

CREATE TABLE IF NOT EXISTS comentarios (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    descricao VARCHAR(120) NOT NULL,
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_comentarios_uid ON comentarios (uid);

CREATE TABLE IF NOT EXISTS artigo_barcodes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    artigo_uid VARCHAR(36) NOT NULL,
    codigo VARCHAR(30) NOT NULL,
    quantidade DECIMAL(10,3) NOT NULL DEFAULT 1,
    preco_override DECIMAL(10,2),
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0,
    apagado TINYINT(1) DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_artbarcodes_codigo ON artigo_barcodes (codigo);
CREATE UNIQUE INDEX IF NOT EXISTS idx_artbarcodes_uid ON artigo_barcodes (uid);
CREATE INDEX IF NOT EXISTS idx_artbarcodes_artigo_uid ON artigo_barcodes (artigo_uid);

CREATE TABLE IF NOT EXISTS artigos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo VARCHAR(50) DEFAULT '',
    designacao VARCHAR(255) NOT NULL,
    preco1 DECIMAL(10,2) NOT NULL DEFAULT 0,
    iva DECIMAL(5,2) NOT NULL DEFAULT 23.00,
    familia INTEGER,
    img VARCHAR(255),
    desactivo TINYINT(1) NOT NULL DEFAULT 0,
    apagado TINYINT(1) NOT NULL DEFAULT 0,
    stock DECIMAL(12,3) NOT NULL DEFAULT 0,
    baixa_stock TINYINT(1) NOT NULL DEFAULT 0,
    custo_medio DECIMAL(10,2) NOT NULL DEFAULT 0,
    ultimo_custo DECIMAL(12,4) NOT NULL DEFAULT 0,
    ficha_rendimento DECIMAL(12,3) NOT NULL DEFAULT 1,
    unidades VARCHAR(10) DEFAULT 'un',
    flg_venda TINYINT(1) NOT NULL DEFAULT 1,
    flg_compra TINYINT(1) NOT NULL DEFAULT 0,
    iva_compra DECIMAL(5,2) NOT NULL DEFAULT 23.00,
    stock_minimo DECIMAL(12,3) NOT NULL DEFAULT 0,
    seccao_id INTEGER,
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0,
    iva_codigo VARCHAR(20),
    iva_compra_codigo VARCHAR(20),
    iva_isencao VARCHAR(5),
    taxa_sdr TINYINT(1) DEFAULT 0,
    sdr_unidades INTEGER DEFAULT 1,
    iva_takeaway_codigo VARCHAR(20),
    saft_tipo CHAR(1),
    inv_categoria CHAR(1),
    conteudo_qtd DECIMAL(12,3),
    conteudo_un VARCHAR(5)
);
CREATE INDEX IF NOT EXISTS idx_artigos_familia ON artigos (familia);
CREATE INDEX IF NOT EXISTS idx_artigos_codigo ON artigos (codigo);
CREATE INDEX IF NOT EXISTS idx_artigos_seccao ON artigos (seccao_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_artigos_uid ON artigos (uid);

CREATE TABLE IF NOT EXISTS grupos_opcoes (
    id INTEGER PRIMARY KEY,
    nome VARCHAR(100) NOT NULL,
    selecao_min INTEGER NOT NULL DEFAULT 0,
    selecao_max INTEGER NOT NULL DEFAULT 1,
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0,
    eliminado TINYINT(1) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_grupos_opcoes_uid ON grupos_opcoes (uid);

CREATE TABLE IF NOT EXISTS opcoes_grupo_itens (
    id INTEGER PRIMARY KEY,
    grupo_id INTEGER NOT NULL,
    nome VARCHAR(100) NOT NULL,
    preco_extra DECIMAL(10,2) NOT NULL DEFAULT 0,
    padrao TINYINT(1) NOT NULL DEFAULT 0,
    ordem INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_opcgrupoitens_grupo ON opcoes_grupo_itens (grupo_id);

CREATE TABLE IF NOT EXISTS artigo_grupos_opcoes (
    id INTEGER PRIMARY KEY,
    artigo_id INTEGER NOT NULL,
    grupo_id INTEGER NOT NULL,
    ordem INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_artgrupopc_artigo ON artigo_grupos_opcoes (artigo_id);
CREATE INDEX IF NOT EXISTS idx_artgrupopc_grupo ON artigo_grupos_opcoes (grupo_id);

CREATE TABLE IF NOT EXISTS ficha_versoes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    artigo_id INTEGER NOT NULL,
    data_inicio VARCHAR(10) NOT NULL,
    rendimento DECIMAL(12,3) NOT NULL DEFAULT 1,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    criado_por VARCHAR(60),
    nota VARCHAR(255)
);
CREATE INDEX IF NOT EXISTS idx_fichaversoes_artigo ON ficha_versoes (artigo_id, data_inicio);

CREATE TABLE IF NOT EXISTS artigo_componentes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    artigo_id INTEGER NOT NULL,
    versao_id INTEGER,
    ingrediente_id INTEGER NOT NULL,
    quantidade DECIMAL(12,3) NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_artcomp_artigo ON artigo_componentes (artigo_id);
CREATE INDEX IF NOT EXISTS idx_artcomp_versao ON artigo_componentes (versao_id);
CREATE INDEX IF NOT EXISTS idx_artcomp_ing ON artigo_componentes (ingrediente_id);

CREATE TABLE IF NOT EXISTS fiscal_isencoes (
    codigo VARCHAR(5) PRIMARY KEY,
    mencao VARCHAR(100) NOT NULL,
    mencao_saft VARCHAR(60) NOT NULL,
    ordem INTEGER NOT NULL DEFAULT 0
);

-- ---------------------------------------------------------------------------
-- Settings, users, devices, production, sync and audit
-- ---------------------------------------------------------------------------

-- Once this table exists, later opens take the migration path.
CREATE TABLE IF NOT EXISTS config (
    chave VARCHAR(60) PRIMARY KEY,
    valor TEXT
);

CREATE TABLE IF NOT EXISTS utilizadores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nome VARCHAR(80) NOT NULL,
    email VARCHAR(190),
    pin_code VARCHAR(20) NOT NULL,
    usa_pos TINYINT(1) NOT NULL DEFAULT 1,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    gestor_pos TINYINT(1) NOT NULL DEFAULT 0,
    super_user TINYINT(1) NOT NULL DEFAULT 0,
    idioma VARCHAR(5),
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0,
    papel VARCHAR(20),
    zonas_acesso TEXT,
    pin_alterar TINYINT(1) DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_utilizadores_uid ON utilizadores (uid);

CREATE TABLE IF NOT EXISTS papel_permissoes (
    papel VARCHAR(20) NOT NULL,
    grupo VARCHAR(30) NOT NULL,
    permitido TINYINT(1) NOT NULL DEFAULT 1,
    PRIMARY KEY (papel, grupo)
);

CREATE TABLE IF NOT EXISTS postos_config (
    posto INTEGER NOT NULL,
    chave VARCHAR(40) NOT NULL,
    valor VARCHAR(255) NOT NULL DEFAULT '',
    pendente TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (posto, chave)
);

-- Registrations answered to terminals, by the terminal's request uid (a week).
CREATE TABLE IF NOT EXISTS pedidos_registo (
    pedido_uid VARCHAR(64) NOT NULL PRIMARY KEY,
    op VARCHAR(40) NOT NULL,
    resultado TEXT NOT NULL DEFAULT '',
    criado_em VARCHAR(19) NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_pedidos_registo_criado ON pedidos_registo (criado_em);

-- Online table orders this shop put on a table's account (newest 300).
CREATE TABLE IF NOT EXISTS pedidos_mesa_lancados (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo VARCHAR(64) NOT NULL UNIQUE,
    lancado_em VARCHAR(19) NOT NULL
);

-- Station addresses each operator logged in from over the station network
-- (the newest 4096, none older than 30 days).
CREATE TABLE IF NOT EXISTS postos_conhecidos (
    endereco VARCHAR(64) NOT NULL,
    operador_id INTEGER NOT NULL,
    entrou_em VARCHAR(19) NOT NULL,
    PRIMARY KEY (endereco, operador_id)
);

CREATE TABLE IF NOT EXISTS schema_migrations (versao INTEGER PRIMARY KEY, descricao TEXT, aplicada_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);

-- modo_envio comes by migration 36.
CREATE TABLE IF NOT EXISTS seccoes (
    id INTEGER PRIMARY KEY,
    nome VARCHAR(60) NOT NULL,
    impressora_id INTEGER,
    ordem INTEGER NOT NULL DEFAULT 0,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_seccoes_uid ON seccoes (uid);

CREATE TABLE IF NOT EXISTS impressoras (
    id INTEGER PRIMARY KEY,
    nome VARCHAR(80) NOT NULL,
    tipo VARCHAR(10) NOT NULL DEFAULT 'fisica',
    destino VARCHAR(150),
    ordem INTEGER NOT NULL DEFAULT 0,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0,
    por_defeito TINYINT(1) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_impressoras_uid ON impressoras (uid);

CREATE TABLE IF NOT EXISTS balancas (
    id INTEGER PRIMARY KEY,
    nome VARCHAR(80) NOT NULL,
    tipo VARCHAR(10) NOT NULL DEFAULT 'rede',
    destino VARCHAR(150),
    protocolo VARCHAR(20) NOT NULL DEFAULT 'generico',
    modelo VARCHAR(40),
    ordem INTEGER NOT NULL DEFAULT 0,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    uid VARCHAR(36),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_balancas_uid ON balancas (uid);

CREATE TABLE IF NOT EXISTS mesa_comandas_enviadas (
    mesa_id INTEGER NOT NULL,
    artigo_id INTEGER NOT NULL,
    qtd DECIMAL(12,3) NOT NULL DEFAULT 0,
    PRIMARY KEY (mesa_id, artigo_id)
);

CREATE TABLE IF NOT EXISTS pedido_anulacoes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mesa_id INTEGER,
    mesa_nome VARCHAR(50),
    artigo_id INTEGER,
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    seccao VARCHAR(60),
    qtd DECIMAL(12,3) NOT NULL DEFAULT 0,
    num_operador INTEGER,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_anulacoes_mesa ON pedido_anulacoes (mesa_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_anulacoes_uid ON pedido_anulacoes (uid);

-- producao_pedidos and producao_linhas come by migration 37.

CREATE TABLE IF NOT EXISTS sync_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    operacao VARCHAR(30) NOT NULL,
    ok TINYINT(1) NOT NULL DEFAULT 0,
    mensagem TEXT,
    registos INTEGER
);

CREATE TABLE IF NOT EXISTS log_auditoria (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    tipo VARCHAR(40) NOT NULL,
    operador_id INTEGER,
    operador_nome VARCHAR(120),
    entidade VARCHAR(30),
    entidade_id INTEGER,
    valor_anterior TEXT,
    valor_novo TEXT,
    detalhe TEXT
);

-- ---------------------------------------------------------------------------
-- Open accounts, sales documents, cash and customers
-- ---------------------------------------------------------------------------

-- cliente_fiscal and aberta_em come by migrations 38 and 39.
CREATE TABLE IF NOT EXISTS contas_abertas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mesa_id INTEGER NOT NULL,
    label VARCHAR(80),
    operador_id INTEGER,
    itens TEXT NOT NULL DEFAULT '[]',
    total DECIMAL(12,2) NOT NULL DEFAULT 0,
    atualizado_em TEXT
);
CREATE INDEX IF NOT EXISTS idx_contas_mesa ON contas_abertas (mesa_id);

CREATE TABLE IF NOT EXISTS tipos_docs (
    numero INTEGER PRIMARY KEY,
    limite_maxim DECIMAL(10,2) DEFAULT 100.00
);

CREATE TABLE IF NOT EXISTS series_at (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo_doc INTEGER NOT NULL,
    doc_type VARCHAR(5) NOT NULL,
    doc_serie VARCHAR(20) NOT NULL,
    posto INTEGER NOT NULL DEFAULT 1,
    cod_validacao VARCHAR(16) NOT NULL DEFAULT 'FA12FA1',
    ano INTEGER NOT NULL,
    ativa TINYINT(1) NOT NULL DEFAULT 1,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (tipo_doc, doc_serie, posto)
);

-- doc_origem_uid, nc_motivo and the gt_global columns come by migrations 51 and 55.
CREATE TABLE IF NOT EXISTS docs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo_doc INTEGER NOT NULL,
    posto INTEGER NOT NULL DEFAULT 1,
    numero INTEGER NOT NULL,
    emitido TINYINT(1) NOT NULL DEFAULT 1,
    d_doc VARCHAR(10) NOT NULL,
    h_doc VARCHAR(8) NOT NULL,
    d_venc VARCHAR(10),
    d_sys VARCHAR(10),
    num_operador INTEGER,
    num_cf INTEGER NOT NULL DEFAULT 0,
    nome_cf VARCHAR(120) DEFAULT 'Consumidor Final',
    contribuinte VARCHAR(20) DEFAULT '999999990',
    cliente_morada VARCHAR(150),
    cliente_cp VARCHAR(20),
    cliente_localidade VARCHAR(80),
    num_form_pag INTEGER,
    des_form_pag VARCHAR(255),
    nr_parcelas INTEGER DEFAULT 1,
    n_dec INTEGER DEFAULT 2,
    tot_material DECIMAL(12,2) DEFAULT 0,
    tot_desconto DECIMAL(12,2) DEFAULT 0,
    tot_liquido DECIMAL(12,2) NOT NULL DEFAULT 0,
    tot_iva DECIMAL(12,2) NOT NULL DEFAULT 0,
    tot_valor DECIMAL(12,2) NOT NULL DEFAULT 0,
    suj_taxa1 DECIMAL(5,2),
    suj_valor1 DECIMAL(12,2),
    suj_iva1 DECIMAL(12,2),
    suj_taxa2 DECIMAL(5,2),
    suj_valor2 DECIMAL(12,2),
    suj_iva2 DECIMAL(12,2),
    suj_taxa3 DECIMAL(5,2),
    suj_valor3 DECIMAL(12,2),
    suj_iva3 DECIMAL(12,2),
    suj_taxa4 DECIMAL(5,2),
    suj_valor4 DECIMAL(12,2),
    suj_iva4 DECIMAL(12,2),
    recebido DECIMAL(12,2) DEFAULT 0,
    pago DECIMAL(12,2) DEFAULT 0,
    pendente DECIMAL(12,2) DEFAULT 0,
    key_bin BLOB,
    key_chrs VARCHAR(8),
    key_version INTEGER DEFAULT 1,
    nr_cert INTEGER DEFAULT 0,
    doc_serie VARCHAR(20) NOT NULL,
    doc_type VARCHAR(5) NOT NULL,
    atcud VARCHAR(40),
    obs VARCHAR(255),
    anulado TINYINT(1) NOT NULL DEFAULT 0,
    n_reimp INTEGER NOT NULL DEFAULT 0,
    motivo_reimp VARCHAR(255),
    uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_docs_serie ON docs (doc_serie, tipo_doc, posto, numero);
CREATE INDEX IF NOT EXISTS idx_docs_data ON docs (d_doc);
CREATE UNIQUE INDEX IF NOT EXISTS idx_docs_uid ON docs (uid);
CREATE INDEX IF NOT EXISTS idx_docs_saft ON docs (doc_type, doc_serie, numero, id, d_doc);

CREATE TABLE IF NOT EXISTS doc_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_id INTEGER NOT NULL,
    tipo_doc INTEGER,
    posto INTEGER,
    numero INTEGER,
    linha_f INTEGER,
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    unidade VARCHAR(10) DEFAULT 'un',
    quantidade DECIMAL(12,3) NOT NULL DEFAULT 0,
    com_iva TINYINT(1) DEFAULT 1,
    preco_unit DECIMAL(12,4) NOT NULL DEFAULT 0,
    iva DECIMAL(5,2) NOT NULL DEFAULT 0,
    valor DECIMAL(12,2) NOT NULL DEFAULT 0,
    opr TINYINT(1) NOT NULL DEFAULT 1,
    custo_unit DECIMAL(12,4),
    desconto DECIMAL(12,2) DEFAULT 0,
    desconto_pct DECIMAL(5,2) DEFAULT 0,
    iva_isencao VARCHAR(5),
    iva_isencao_mencao VARCHAR(255),
    artigo_uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_doclinhas_doc ON doc_linhas (doc_id);
CREATE INDEX IF NOT EXISTS idx_doclinhas_ordem ON doc_linhas (doc_id, linha_f);

CREATE TABLE IF NOT EXISTS doc_consultas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_id INTEGER NOT NULL,
    consulta_id INTEGER NOT NULL,
    cm_doc_type VARCHAR(5) NOT NULL,
    cm_serie VARCHAR(20) NOT NULL,
    cm_numero INTEGER NOT NULL,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (doc_id, consulta_id)
);
CREATE INDEX IF NOT EXISTS idx_doccons_doc ON doc_consultas (doc_id);
CREATE INDEX IF NOT EXISTS idx_doccons_ordem ON doc_consultas (doc_id, cm_numero);
CREATE INDEX IF NOT EXISTS idx_doccons_cm ON doc_consultas (consulta_id);

CREATE TABLE IF NOT EXISTS doc_pagamentos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_id INTEGER NOT NULL,
    metodo_cod INTEGER NOT NULL,
    metodo_label VARCHAR(20) NOT NULL,
    valor DECIMAL(12,2) NOT NULL,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_docpag_doc ON doc_pagamentos (doc_id);

CREATE TABLE IF NOT EXISTS consultas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo_doc INTEGER NOT NULL,
    doc_type VARCHAR(5) NOT NULL,
    doc_serie VARCHAR(20) NOT NULL,
    numero INTEGER NOT NULL,
    posto INTEGER NOT NULL DEFAULT 1,
    d_doc VARCHAR(10),
    h_doc VARCHAR(8),
    d_sys VARCHAR(10),
    mesa_id INTEGER,
    mesa_nome VARCHAR(60),
    conta_aberta_id INTEGER,
    num_operador INTEGER,
    tot_liquido DECIMAL(12,2) DEFAULT 0,
    tot_iva DECIMAL(12,2) DEFAULT 0,
    tot_valor DECIMAL(12,2) DEFAULT 0,
    key_bin BLOB,
    key_chrs VARCHAR(8),
    key_version INTEGER DEFAULT 1,
    nr_cert INTEGER DEFAULT 0,
    atcud VARCHAR(40),
    anulado TINYINT(1) NOT NULL DEFAULT 0,
    consolidada TINYINT(1) NOT NULL DEFAULT 0,
    doc_id_final INTEGER,
    uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_consultas_serie ON consultas (doc_serie, tipo_doc, posto, numero);
CREATE INDEX IF NOT EXISTS idx_consultas_mesa ON consultas (mesa_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_consultas_uid ON consultas (uid);
CREATE INDEX IF NOT EXISTS idx_consultas_saft ON consultas (doc_type, doc_serie, numero, id, d_doc);

CREATE TABLE IF NOT EXISTS consulta_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    consulta_id INTEGER NOT NULL,
    linha_f INTEGER,
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    unidade VARCHAR(10) DEFAULT 'UN',
    quantidade DECIMAL(12,3) NOT NULL DEFAULT 0,
    preco_unit DECIMAL(12,4) NOT NULL DEFAULT 0,
    iva DECIMAL(5,2) NOT NULL DEFAULT 0,
    valor DECIMAL(12,2) NOT NULL DEFAULT 0,
    desconto DECIMAL(12,2) DEFAULT 0,
    desconto_pct DECIMAL(5,2) DEFAULT 0,
    artigo_uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_consultalinhas_consulta ON consulta_linhas (consulta_id);
CREATE INDEX IF NOT EXISTS idx_consultalinhas_ordem ON consulta_linhas (consulta_id, linha_f);

CREATE TABLE IF NOT EXISTS quebras (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    numero INTEGER NOT NULL,
    posto INTEGER NOT NULL DEFAULT 1,
    data VARCHAR(10) NOT NULL,
    hora VARCHAR(8),
    motivo VARCHAR(30),
    obs VARCHAR(255),
    num_operador INTEGER,
    armazem_id INTEGER,
    mesa_nome VARCHAR(60),
    valor_total DECIMAL(12,2) DEFAULT 0,
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    uid VARCHAR(36)
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_quebras_uid ON quebras (uid);

CREATE TABLE IF NOT EXISTS quebra_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quebra_id INTEGER NOT NULL,
    artigo_id INTEGER,
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    quantidade DECIMAL(12,3) NOT NULL DEFAULT 0,
    motivo VARCHAR(30),
    custo_unit DECIMAL(10,2),
    valor DECIMAL(10,2)
);
CREATE INDEX IF NOT EXISTS idx_quebralinhas_quebra ON quebra_linhas (quebra_id);

CREATE TABLE IF NOT EXISTS caixa_sessao (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    posto INTEGER NOT NULL DEFAULT 1,
    estado VARCHAR(10) NOT NULL DEFAULT 'aberta' CHECK (estado IN ('aberta','fechada')),
    data_abertura TEXT,
    operador_abertura INTEGER,
    saldo_inicial DECIMAL(12,2) NOT NULL DEFAULT 0,
    data_fecho TEXT,
    operador_fecho INTEGER,
    saldo_esperado DECIMAL(12,2),
    saldo_contado DECIMAL(12,2),
    diferenca DECIMAL(12,2),
    uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_caixasessao_posto ON caixa_sessao (posto, estado);
CREATE UNIQUE INDEX IF NOT EXISTS idx_caixasessao_uid ON caixa_sessao (uid);

CREATE TABLE IF NOT EXISTS caixa (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    xid INTEGER,
    lid INTEGER NOT NULL,
    posto INTEGER NOT NULL DEFAULT 1,
    d VARCHAR(10) NOT NULL,
    cont INTEGER,
    mp INTEGER DEFAULT 1,
    h VARCHAR(8),
    tm VARCHAR(1) DEFAULT 'S',
    tipo VARCHAR(20),
    doc_mov VARCHAR(5) DEFAULT 'M',
    tipo_doc INTEGER DEFAULT 0,
    numero INTEGER DEFAULT 0,
    operador INTEGER,
    sessao_id INTEGER,
    descricao VARCHAR(255),
    valor DECIMAL(12,2) NOT NULL DEFAULT 0,
    des_info VARCHAR(255) DEFAULT '',
    uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_caixa_posto_data ON caixa (posto, d);
CREATE INDEX IF NOT EXISTS idx_caixa_sessao ON caixa (sessao_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_caixa_uid ON caixa (uid);
CREATE INDEX IF NOT EXISTS idx_caixa_lid ON caixa (lid);

CREATE TABLE IF NOT EXISTS clientes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    contribuinte VARCHAR(20) NOT NULL,
    nome VARCHAR(120) NOT NULL DEFAULT '',
    morada VARCHAR(150),
    cod_postal VARCHAR(20),
    localidade VARCHAR(80),
    telefone VARCHAR(30),
    email VARCHAR(120),
    limite_credito DECIMAL(12,2) NOT NULL DEFAULT 0,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    sincronizado TINYINT(1) NOT NULL DEFAULT 0,
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_clientes_nif ON clientes (contribuinte);

CREATE TABLE IF NOT EXISTS recibos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo_doc INTEGER NOT NULL DEFAULT 11,
    doc_type VARCHAR(5) NOT NULL DEFAULT 'RG',
    doc_serie VARCHAR(20) NOT NULL,
    posto INTEGER NOT NULL DEFAULT 1,
    numero INTEGER NOT NULL,
    d_doc VARCHAR(10) NOT NULL,
    h_doc VARCHAR(8),
    contribuinte VARCHAR(20),
    nome_cf VARCHAR(120),
    valor DECIMAL(12,2) NOT NULL DEFAULT 0,
    recebido DECIMAL(12,2) DEFAULT 0,
    num_form_pag INTEGER,
    des_form_pag VARCHAR(255),
    atcud VARCHAR(40),
    num_operador INTEGER,
    obs VARCHAR(255),
    anulado TINYINT(1) NOT NULL DEFAULT 0,
    uid VARCHAR(36)
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_recibos_uid ON recibos (uid);
CREATE INDEX IF NOT EXISTS idx_recibos_data ON recibos (d_doc);

CREATE TABLE IF NOT EXISTS recibo_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    recibo_id INTEGER NOT NULL,
    doc_id INTEGER,
    doc_uid VARCHAR(36),
    doc_ref VARCHAR(40),
    valor DECIMAL(12,2) NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_recibolinhas_recibo ON recibo_linhas (recibo_id);

-- ---------------------------------------------------------------------------
-- Stock, purchasing, transport documents and labels
-- ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS armazens (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo VARCHAR(20) NOT NULL UNIQUE,
    nome VARCHAR(100) NOT NULL,
    morada VARCHAR(150) NOT NULL DEFAULT '',
    localidade VARCHAR(80) NOT NULL DEFAULT '',
    principal TINYINT(1) NOT NULL DEFAULT 0,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    ordem INTEGER NOT NULL DEFAULT 0,
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_armazens_ativo ON armazens (ativo);

-- The main warehouse, only into an empty table.
INSERT INTO armazens (codigo, nome, principal, ativo, ordem)
    SELECT 'ARM01', 'Armazém Principal', 1, 1, 1
    WHERE NOT EXISTS (SELECT 1 FROM armazens);

CREATE TABLE IF NOT EXISTS stock_armazem (
    artigo_id INTEGER NOT NULL,
    armazem_id INTEGER NOT NULL,
    stock DECIMAL(12,3) NOT NULL DEFAULT 0,
    PRIMARY KEY (artigo_id, armazem_id)
);
CREATE INDEX IF NOT EXISTS idx_stockarmazem_armazem ON stock_armazem (armazem_id);

CREATE TABLE IF NOT EXISTS stock_movimentos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    artigo_id INTEGER NOT NULL,
    armazem_id INTEGER,
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    tipo VARCHAR(20) NOT NULL DEFAULT 'ajuste' CHECK (tipo IN ('venda','entrada','ajuste','anulacao','nota_credito','inventario','quebra','transferencia','consumo')),
    qtd DECIMAL(12,3) NOT NULL,
    stock_antes DECIMAL(12,3),
    stock_depois DECIMAL(12,3),
    custo_unit DECIMAL(10,2),
    custo_medio_depois DECIMAL(10,2),
    doc_id INTEGER,
    doc_type VARCHAR(5),
    doc_serie VARCHAR(20),
    numero INTEGER,
    num_operador INTEGER,
    obs VARCHAR(255),
    criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    uid VARCHAR(36)
);
CREATE INDEX IF NOT EXISTS idx_stockmov_artigo ON stock_movimentos (artigo_id);
CREATE INDEX IF NOT EXISTS idx_stockmov_armazem ON stock_movimentos (armazem_id);
CREATE INDEX IF NOT EXISTS idx_stockmov_tipo ON stock_movimentos (tipo);
CREATE INDEX IF NOT EXISTS idx_stockmov_doc ON stock_movimentos (doc_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_stockmov_uid ON stock_movimentos (uid);

CREATE TABLE IF NOT EXISTS guias (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid VARCHAR(36) NOT NULL,
    posto INTEGER NOT NULL DEFAULT 1,
    tipo_doc INTEGER NOT NULL,
    doc_type VARCHAR(2) NOT NULL,
    doc_serie VARCHAR(20) NOT NULL,
    numero INTEGER NOT NULL,
    atcud VARCHAR(40) NOT NULL DEFAULT '',
    key_bin BLOB,
    key_chrs CHAR(4) NOT NULL DEFAULT '',
    key_version INTEGER NOT NULL DEFAULT 1,
    nr_cert INTEGER NOT NULL DEFAULT 0,
    d_doc VARCHAR(10) NOT NULL,
    h_doc VARCHAR(8) NOT NULL,
    estado CHAR(1) NOT NULL DEFAULT 'N',
    anulado TINYINT(1) NOT NULL DEFAULT 0,
    anulado_motivo VARCHAR(255),
    anulado_em TEXT,
    anulado_por INTEGER,
    dest_nif VARCHAR(20) NOT NULL DEFAULT '',
    dest_nome VARCHAR(100) NOT NULL DEFAULT '',
    dest_morada VARCHAR(200) NOT NULL DEFAULT '',
    dest_cp VARCHAR(20) NOT NULL DEFAULT '',
    dest_localidade VARCHAR(80) NOT NULL DEFAULT '',
    dest_pais CHAR(2) NOT NULL DEFAULT 'PT',
    carga_armazem_id INTEGER,
    carga_morada VARCHAR(200) NOT NULL DEFAULT '',
    carga_cp VARCHAR(20) NOT NULL DEFAULT '',
    carga_localidade VARCHAR(80) NOT NULL DEFAULT '',
    carga_pais CHAR(2) NOT NULL DEFAULT 'PT',
    descarga_armazem_id INTEGER,
    descarga_morada VARCHAR(200) NOT NULL DEFAULT '',
    descarga_cp VARCHAR(20) NOT NULL DEFAULT '',
    descarga_localidade VARCHAR(80) NOT NULL DEFAULT '',
    descarga_pais CHAR(2) NOT NULL DEFAULT 'PT',
    inicio_transporte TEXT NOT NULL,
    fim_transporte TEXT,
    matricula VARCHAR(20) NOT NULL DEFAULT '',
    tot_valor DECIMAL(12,2) NOT NULL DEFAULT 0,
    stock_destino_central TINYINT(1) NOT NULL DEFAULT 0,
    doc_global TINYINT(1) NOT NULL DEFAULT 0,
    obs VARCHAR(500),
    guia_origem_uid VARCHAR(36),
    at_estado VARCHAR(15) NOT NULL DEFAULT 'nao_comunicada',
    at_codigo VARCHAR(40) NOT NULL DEFAULT '',
    at_msg VARCHAR(255),
    at_comunicada_em TEXT,
    num_operador INTEGER,
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    sync_pendente TINYINT(1) NOT NULL DEFAULT 1,
    UNIQUE (doc_serie, tipo_doc, posto, numero)
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_guias_uid ON guias (uid);

CREATE TABLE IF NOT EXISTS guia_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    guia_id INTEGER NOT NULL,
    linha INTEGER NOT NULL,
    artigo_id INTEGER,
    artigo_uid VARCHAR(36),
    codigo VARCHAR(50) NOT NULL DEFAULT '',
    descricao VARCHAR(200) NOT NULL,
    quantidade DECIMAL(12,3) NOT NULL DEFAULT 1,
    unidade VARCHAR(10) NOT NULL DEFAULT 'un',
    preco_unit DECIMAL(12,4) NOT NULL DEFAULT 0,
    num_inventario VARCHAR(40) NOT NULL DEFAULT '',
    num_serie VARCHAR(60) NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_guia_linhas_guia ON guia_linhas (guia_id);

-- autovenda_fechos comes by migration 56.

CREATE TABLE IF NOT EXISTS fornecedores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid VARCHAR(36),
    numero INTEGER,
    nome VARCHAR(255) NOT NULL,
    contribuinte VARCHAR(20),
    telefone VARCHAR(30),
    telemovel VARCHAR(30),
    email VARCHAR(150),
    morada VARCHAR(255),
    cp VARCHAR(15),
    localidade VARCHAR(120),
    pais VARCHAR(60),
    obs TEXT,
    desactivo TINYINT(1) NOT NULL DEFAULT 0,
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0,
    alterado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    fora_loja TINYINT(1) NOT NULL DEFAULT 0,
    prazo INTEGER NOT NULL DEFAULT 0,
    cond_pag VARCHAR(100)
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_fornecedores_uid ON fornecedores (uid);

CREATE TABLE IF NOT EXISTS compras (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid VARCHAR(36),
    posto INTEGER NOT NULL DEFAULT 1,
    numero INTEGER NOT NULL,
    data VARCHAR(10) NOT NULL,
    hora VARCHAR(8),
    fornecedor_uid VARCHAR(36),
    fornecedor_nome VARCHAR(255),
    fornecedor_nif VARCHAR(20),
    armazem_id INTEGER,
    referencia VARCHAR(50) NOT NULL DEFAULT '',
    total_sem_iva DECIMAL(12,2) NOT NULL DEFAULT 0,
    total_iva DECIMAL(12,2) NOT NULL DEFAULT 0,
    total DECIMAL(12,2) NOT NULL DEFAULT 0,
    obs VARCHAR(255),
    num_operador INTEGER,
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    pagamento VARCHAR(10) NOT NULL DEFAULT '',
    vencimento VARCHAR(10),
    pago DECIMAL(12,2) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_compras_uid ON compras (uid);

CREATE TABLE IF NOT EXISTS compra_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    compra_id INTEGER NOT NULL,
    artigo_id INTEGER,
    artigo_uid VARCHAR(36),
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    quantidade DECIMAL(12,3) NOT NULL DEFAULT 0,
    custo_unit DECIMAL(12,4) NOT NULL DEFAULT 0,
    iva DECIMAL(5,2) NOT NULL DEFAULT 0,
    total DECIMAL(12,2) NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_compra_linhas_compra ON compra_linhas (compra_id);

CREATE TABLE IF NOT EXISTS mov_armazem (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid VARCHAR(36),
    posto INTEGER NOT NULL DEFAULT 1,
    numero INTEGER NOT NULL,
    tipo VARCHAR(2) NOT NULL,
    data VARCHAR(10) NOT NULL,
    hora VARCHAR(8),
    armazem_id INTEGER,
    destino_id INTEGER,
    motivo VARCHAR(30),
    obs VARCHAR(255),
    num_operador INTEGER,
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_mov_armazem_uid ON mov_armazem (uid);

CREATE TABLE IF NOT EXISTS mov_armazem_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mov_id INTEGER NOT NULL,
    artigo_id INTEGER,
    artigo_uid VARCHAR(36),
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    quantidade DECIMAL(12,3) NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_mov_armazem_linhas_mov ON mov_armazem_linhas (mov_id);

CREATE TABLE IF NOT EXISTS inventarios (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid VARCHAR(36),
    posto INTEGER NOT NULL DEFAULT 1,
    numero INTEGER NOT NULL,
    armazem_id INTEGER,
    estado VARCHAR(10) NOT NULL DEFAULT 'aberto',
    data_inicio TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    data_fim TEXT,
    obs VARCHAR(255),
    num_operador INTEGER,
    sync_pendente TINYINT(1) NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_inventarios_uid ON inventarios (uid);

CREATE TABLE IF NOT EXISTS inventario_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    inventario_id INTEGER NOT NULL,
    artigo_id INTEGER NOT NULL,
    artigo_uid VARCHAR(36),
    codigo VARCHAR(50),
    designacao VARCHAR(255),
    qtd_contada DECIMAL(12,3) NOT NULL DEFAULT 0,
    qtd_teorica DECIMAL(12,3),
    diferenca DECIMAL(12,3),
    contado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_inventario_linhas_art ON inventario_linhas (inventario_id, artigo_id);

CREATE TABLE IF NOT EXISTS liquidacoes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid VARCHAR(36),
    posto INTEGER NOT NULL DEFAULT 1,
    numero INTEGER NOT NULL,
    data VARCHAR(10) NOT NULL,
    hora VARCHAR(8),
    fornecedor_uid VARCHAR(36),
    fornecedor_nome VARCHAR(255),
    fornecedor_nif VARCHAR(20),
    total DECIMAL(12,2) NOT NULL DEFAULT 0,
    meio VARCHAR(20) NOT NULL DEFAULT 'numerario',
    referencia VARCHAR(60),
    obs VARCHAR(255),
    num_operador INTEGER,
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_liquidacoes_uid ON liquidacoes (uid);

CREATE TABLE IF NOT EXISTS liquidacao_linhas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    liquidacao_id INTEGER NOT NULL,
    compra_id INTEGER,
    compra_uid VARCHAR(36),
    compra_ref VARCHAR(40),
    compra_referencia VARCHAR(50),
    valor DECIMAL(12,2) NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_liquidacao_linhas_liq ON liquidacao_linhas (liquidacao_id);

CREATE TABLE IF NOT EXISTS etiqueta_modelos (
    id INTEGER PRIMARY KEY,
    nome VARCHAR(100) NOT NULL,
    tipo VARCHAR(5) NOT NULL DEFAULT 'a4',
    desenho VARCHAR(12) NOT NULL DEFAULT 'prateleira',
    largura DECIMAL(6,1) NOT NULL,
    altura DECIMAL(6,1) NOT NULL,
    colunas INTEGER NOT NULL DEFAULT 1,
    linhas INTEGER NOT NULL DEFAULT 1,
    margem_sup DECIMAL(5,1) NOT NULL DEFAULT 0,
    margem_esq DECIMAL(5,1) NOT NULL DEFAULT 0,
    espaco_h DECIMAL(5,1) NOT NULL DEFAULT 0,
    espaco_v DECIMAL(5,1) NOT NULL DEFAULT 0,
    cortes TINYINT(1) NOT NULL DEFAULT 0,
    barcode TINYINT(1) NOT NULL DEFAULT 1,
    ativo TINYINT(1) NOT NULL DEFAULT 1,
    ordem INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS etiquetas_impressas (
    artigo_id INTEGER PRIMARY KEY,
    preco DECIMAL(10,2) NOT NULL,
    impresso_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);

CREATE TABLE IF NOT EXISTS etiquetas_preco_ref (
    artigo_id INTEGER PRIMARY KEY,
    preco DECIMAL(10,2) NOT NULL,
    alterado_em TEXT
);

-- Rows waiting for the back office, read by the upload and the header (migration 78).
CREATE INDEX IF NOT EXISTS idx_artigos_sync_pendente ON artigos (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_familias_sync_pendente ON familias (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_comentarios_sync_pendente ON comentarios (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_artigo_barcodes_sync_pendente ON artigo_barcodes (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_grupos_opcoes_sync_pendente ON grupos_opcoes (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_utilizadores_sync_pendente ON utilizadores (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_seccoes_sync_pendente ON seccoes (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_impressoras_sync_pendente ON impressoras (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_balancas_sync_pendente ON balancas (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_clientes_sync_pendente ON clientes (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_fornecedores_sync_pendente ON fornecedores (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_inventarios_sync_pendente ON inventarios (id) WHERE sync_pendente = 1;
CREATE INDEX IF NOT EXISTS idx_guias_sync_pendente ON guias (id) WHERE sync_pendente = 1;
