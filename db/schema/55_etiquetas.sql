-- Label issue: field layouts, box records written by the label thread, production
-- lines, shelves, second copies, slaughter lots and the stock ledger of reprocessed boxes.

ALTER TABLE tavro_ven.layout_exp
    ADD COLUMN prefixo   varchar(20),
    ADD COLUMN extensao  varchar(10),
    ADD COLUMN tipo      varchar(2),
    ADD COLUMN id_idioma integer;

-- Field layouts: ordered records, each an ordered list of fields.
CREATE TABLE tavro_ven.layout_exp_registro (
    id_layout_exp_registro integer PRIMARY KEY,
    id_layout_exp          integer NOT NULL REFERENCES tavro_ven.layout_exp ON DELETE CASCADE,
    ordem                  integer NOT NULL,
    fixo                   integer DEFAULT 0
);
CREATE INDEX layout_exp_registro_layout ON tavro_ven.layout_exp_registro (id_layout_exp);
CREATE TABLE tavro_ven.layout_exp_campo (
    id_layout_exp_campo    integer PRIMARY KEY,
    id_layout_exp_registro integer NOT NULL REFERENCES tavro_ven.layout_exp_registro ON DELETE CASCADE,
    ordem                  integer NOT NULL,
    tipo                   varchar(1),
    formato                varchar(60),
    tamanho                integer,
    conteudo               varchar(400),
    nome                   varchar(60),
    elimina_espaco_vazio   integer DEFAULT 0
);
CREATE INDEX layout_exp_campo_registro ON tavro_ven.layout_exp_campo (id_layout_exp_registro);

-- Label layouts of the company: pallet labels.
ALTER TABLE tavro_pcp.parametros
    ADD COLUMN layout_pallet_ean        integer,
    ADD COLUMN layout_pallet_homogeneo  integer,
    ADD COLUMN layout_pallet_peso       integer,
    ADD COLUMN peso_medio_pallet        numeric(14, 3),
    ADD COLUMN percentual_variacao_peso numeric(7, 3);

ALTER TABLE tavro_fis.empresa ADD COLUMN sif varchar(10);

CREATE TABLE tavro_mat.material (
    id_material          integer PRIMARY KEY,
    descricao            varchar(120),
    codigo_almoxarifado  integer,
    id_layout_exp        integer
);
ALTER TABLE tavro_ven.produto ADD COLUMN id_material integer REFERENCES tavro_mat.material;

CREATE TABLE tavro_pcp.linha_producao (
    id_linha_producao            integer PRIMARY KEY,
    codigo_empresa               integer NOT NULL,
    descricao                    varchar(80) NOT NULL,
    tipo_processo                varchar(1),
    codigo_almoxarifado_producao integer,
    codigo_fabrica               varchar(10)
);

ALTER TABLE tavro_pcp.parametro_numero_etiqueta ADD COLUMN formato_numero_caixa varchar(20);
CREATE SEQUENCE tavro_pcp.sq_numero_caixa;

-- What a printed box label records.
ALTER TABLE tavro_pcp.lote_entrada
    ADD COLUMN tipo_movimento            numeric(6),
    ADD COLUMN especie_movimento         varchar(4),
    ADD COLUMN id_parametro_lote         numeric(12),
    ADD COLUMN data_validade             date,
    ADD COLUMN tipo_embalagem            numeric(6),
    ADD COLUMN tara_total                numeric(12, 3),
    ADD COLUMN reimpressao               integer DEFAULT 0,
    ADD COLUMN producao                  integer DEFAULT 0,
    ADD COLUMN reprocessamento           integer DEFAULT 0,
    ADD COLUMN tara_embalagem            numeric(12, 3),
    ADD COLUMN tara_caixa                numeric(12, 3),
    ADD COLUMN id_item_tabela_pcp        bigint,
    ADD COLUMN id_idioma                 integer,
    ADD COLUMN data_impressa             date,
    ADD COLUMN data_abate                date,
    ADD COLUMN data_congelamento         date,
    ADD COLUMN id_lote_anterior          bigint,
    ADD COLUMN sexo                      varchar(1),
    ADD COLUMN codigo_sif                varchar(10),
    ADD COLUMN id_local_producao         numeric(12),
    ADD COLUMN id_linha_producao         integer,
    ADD COLUMN sequencial_pedido         numeric(12),
    ADD COLUMN nome_terminal             varchar(60),
    ADD COLUMN peso_padrao_real          numeric(14, 3),
    ADD COLUMN id_processo               numeric(12),
    ADD COLUMN agruparprocesso           varchar(20),
    ADD COLUMN utiliza_processo_producao integer DEFAULT 0,
    ADD COLUMN qtde_vara                 numeric(12, 3),
    ADD COLUMN id_recipiente_industrial  numeric(12),
    ADD COLUMN tara_total_vara           numeric(12, 3),
    ADD COLUMN peso_recipiente           numeric(12, 3),
    ADD COLUMN id_recepcao_origem        numeric(12),
    ADD COLUMN id_rastreio_origem        numeric(12),
    ADD COLUMN codigo_almoxarifado       integer;

-- Boxes whose label did not print: removed, with the motive (kept for the plant's audit).
CREATE TABLE tavro_pcp.lote_entrada_nao_impresso (
    id_lote_entrada    bigint NOT NULL,
    numero_caixa       varchar(30),
    sequencial_produto bigint,
    peso               numeric(14, 3),
    motivo             varchar(4000),
    usuario            varchar(60) NOT NULL DEFAULT session_user,
    data               timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);

-- Shelves (sequencial_produto null = loose shelf) and their numbered slots.
CREATE TABLE tavro_pcp.prateleira (
    numero_prateleira  integer PRIMARY KEY,
    corredor           integer NOT NULL,
    sequencial_produto bigint REFERENCES tavro_ven.produto
);
CREATE TABLE tavro_pcp.item_prateleira (
    id_item_prateleira bigint PRIMARY KEY,
    numero_prateleira  integer NOT NULL REFERENCES tavro_pcp.prateleira,
    ordem              integer NOT NULL,
    id_lote_entrada    bigint
);
CREATE INDEX item_prateleira_prateleira ON tavro_pcp.item_prateleira (numero_prateleira, ordem);
CREATE INDEX item_prateleira_lote ON tavro_pcp.item_prateleira (id_lote_entrada) WHERE id_lote_entrada IS NOT NULL;

CREATE TABLE tavro_pcp.segunda_via (
    id_segunda_via        bigserial PRIMARY KEY,
    id_lote_entrada       bigint NOT NULL,
    id_motivo_segunda_via integer,
    estacao               varchar(60),
    usuario               varchar(60) NOT NULL DEFAULT session_user,
    data                  timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
CREATE INDEX segunda_via_lote ON tavro_pcp.segunda_via (id_lote_entrada);

CREATE TABLE tavro_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate bigint PRIMARY KEY,
    id_lote_entrada            bigint NOT NULL,
    id_lote_abate              bigint NOT NULL,
    quantidade_peca            numeric(12, 3) NOT NULL DEFAULT 0
);
CREATE SEQUENCE tavro_pcp.sq_lote_entrada_lote_abate;
CREATE INDEX lote_entrada_lote_abate_lote ON tavro_pcp.lote_entrada_lote_abate (id_lote_entrada, id_lote_abate);

CREATE TABLE tavro_pcp.producao_automatica (
    id_producao_automatica bigint PRIMARY KEY,
    id_linha_producao      integer,
    id_pre_etiqueta        numeric(14),
    id_lote_entrada        bigint,
    data_producao          timestamp(0),
    data_criacao           timestamp(0),
    usuario_criacao        varchar(60),
    string_plc             varchar(200),
    mensagem_erro          varchar(400),
    id_tabela_pcp          bigint,
    origem_automatica      integer
);
CREATE SEQUENCE tavro_pcp.sq_producao_automatica;
CREATE INDEX producao_automatica_lote ON tavro_pcp.producao_automatica (id_lote_entrada);

CREATE TABLE tavro_pcp.etiqueta_interna (
    id_etiqueta_interna bigint PRIMARY KEY,
    codigo_barras       varchar(60),
    id_lote_entrada     bigint
);
CREATE INDEX etiqueta_interna_lote ON tavro_pcp.etiqueta_interna (id_lote_entrada) WHERE id_lote_entrada IS NOT NULL;

-- Stock ledger of boxes (only what reprocessing writes and its undo removes).
CREATE TABLE tavro_pcp.conta_corrente_lote (
    id_conta_corrente_lote bigserial PRIMARY KEY,
    id_lote_entrada        bigint NOT NULL,
    sequencial_produto     bigint,
    codigo_almoxarifado    integer,
    numero_caixa           varchar(30),
    data_producao          date,
    peso                   numeric(14, 3),
    id_lote_origem         bigint,
    tipo_movimento         numeric(6),
    especie_movimento      varchar(4),
    entrada_saida          varchar(1),
    quantidade             numeric(12, 3),
    data_criacao           timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
CREATE INDEX conta_corrente_lote_lote ON tavro_pcp.conta_corrente_lote (id_lote_entrada, data_criacao);

-- Slaughter register: one row per animal half, found by badge, slaughter date and company.
CREATE TABLE tavro_pec.registro_abate (
    id_registro_abate   bigserial PRIMARY KEY,
    cracha              varchar(20) NOT NULL,
    data_abate          date NOT NULL,
    codigo_empresa      integer NOT NULL,
    imprimiu            integer NOT NULL DEFAULT 0,
    segunda_via         integer NOT NULL DEFAULT 0,
    usuario_segunda_via varchar(60)
);
