-- Pallets, boxes and the box-label barcode layouts.

ALTER TABLE tavro_pcp.parametros
    ADD COLUMN imp_etiqueta_montagem_pallet   integer DEFAULT 0,
    ADD COLUMN utiliza_bloq_destino_pallet_ov integer DEFAULT 0,
    ADD COLUMN desmontar_pallet_comp_padrao   varchar(1),
    ADD COLUMN desmontar_pallet_ler_etq_exp   integer DEFAULT 0,
    ADD COLUMN quantidade_segunda_via         integer DEFAULT 0,
    ADD COLUMN utiliza_permissao_pallet_misto integer DEFAULT 0;

-- Users allowed to change the automatic disassembly of a pallet.
CREATE TABLE tavro_pcp.parametros_usuario_pallet (
    usuario        varchar(60) NOT NULL,
    codigo_empresa integer NOT NULL,
    PRIMARY KEY (usuario, codigo_empresa)
);

CREATE TABLE tavro_pcp.pallet (
    id_pallet                bigint PRIMARY KEY,
    tipo                     varchar(1) NOT NULL DEFAULT 'N' CHECK (tipo IN ('N', 'M')),
    situacao                 varchar(1) NOT NULL DEFAULT 'I',
    origem                   varchar(1) NOT NULL DEFAULT 'E',
    sequencial_produto       bigint REFERENCES tavro_ven.produto,
    codigo_cliente           integer REFERENCES tavro_fin.cliente,
    id_ordem_venda           bigint REFERENCES tavro_ven.ordem_venda,
    id_camara                integer REFERENCES tavro_mat.camara,
    id_destino_abate         integer REFERENCES tavro_pec.destino_abate,
    id_endereco_almoxarifado bigint,
    data_abertura            timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario_abertura         varchar(60),
    data_encerramento        timestamp(0),
    peso                     numeric(14, 3) NOT NULL DEFAULT 0,
    quantidade_minima        integer,
    desmontar_automatico     integer NOT NULL DEFAULT 0,
    tara_pallet              numeric(12, 3) DEFAULT 0,
    tara_rack                numeric(12, 3) DEFAULT 0,
    tara_strech              numeric(12, 3) DEFAULT 0,
    tara_cantoneira          numeric(12, 3) DEFAULT 0,
    nome_terminal            varchar(60)
);
CREATE SEQUENCE tavro_pcp.sq_pallet;
CREATE INDEX pallet_situacao ON tavro_pcp.pallet (situacao) WHERE situacao <> 'E';

-- A box: one row per printed box label.
CREATE TABLE tavro_pcp.lote_entrada (
    id_lote_entrada     bigint PRIMARY KEY,
    numero_caixa        varchar(30) NOT NULL,
    data_producao       date,
    sequencial_produto  bigint NOT NULL REFERENCES tavro_ven.produto,
    peso                numeric(14, 3) NOT NULL DEFAULT 0,
    quantidade          numeric(12, 3) DEFAULT 1,
    id_pallet           bigint REFERENCES tavro_pcp.pallet,
    id_ordem_venda      bigint REFERENCES tavro_ven.ordem_venda,
    id_tabela_pcp       bigint REFERENCES tavro_pcp.tabela_pcp,
    id_item_pedido_lote bigint,
    cancelado           integer DEFAULT 0,
    liberado            integer DEFAULT 1,
    expedido            integer NOT NULL DEFAULT 0,
    segunda_via         integer NOT NULL DEFAULT 0,
    codigo_empresa      integer
);
CREATE SEQUENCE tavro_pcp.sq_lote_entrada;
CREATE INDEX lote_entrada_numero_caixa ON tavro_pcp.lote_entrada (numero_caixa);
CREATE INDEX lote_entrada_pallet ON tavro_pcp.lote_entrada (id_pallet) WHERE id_pallet IS NOT NULL;

-- Box-label barcode layouts, found by the length of the scanned text.
CREATE TABLE tavro_pcp.parametro_codigo_barras (
    id_parametro_codigo_barras integer PRIMARY KEY,
    campo_chave                integer NOT NULL,
    descricao                  varchar(80)
);
CREATE INDEX parametro_codigo_barras_chave ON tavro_pcp.parametro_codigo_barras (campo_chave);
CREATE TABLE tavro_pcp.item_parametro_codigo_barras (
    id_item_param_codigo_barras integer PRIMARY KEY,
    id_parametro_codigo_barras  integer NOT NULL REFERENCES tavro_pcp.parametro_codigo_barras,
    sequencia                   integer,
    coluna_relacionada          varchar(40) NOT NULL,
    posicao                     integer NOT NULL,
    qtd_digitos                 integer NOT NULL
);
CREATE INDEX item_parametro_codigo_barras_layout ON tavro_pcp.item_parametro_codigo_barras (id_parametro_codigo_barras);

-- Whether box numbers include the plant code.
CREATE TABLE tavro_pcp.parametro_numero_etiqueta (
    codigo_empresa  integer PRIMARY KEY,
    imprime_empresa integer NOT NULL DEFAULT 0
);
