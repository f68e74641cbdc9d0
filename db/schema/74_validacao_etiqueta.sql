-- What the checks of a box label read before it is recorded: the order item's
-- quantities, state and traceability factor; product groups, families and their raw
-- materials (yield); composition families; a product's descriptions per language; the
-- stock parameters of a company; carcass classifications of an order item; traced
-- receptions; raw-material returns of deboning. Deboning weighings are the boxes
-- consumed by an order (tavro_pcp.desossa_pesagem), the rows the label inquiry reads.

-- Order items: quantity to produce and its tolerance (%), quantity produced by hand,
-- pieces of raw material per piece produced, and the item's own sales order.
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS quantidade_produzir           numeric(14, 3),
    ADD COLUMN IF NOT EXISTS tolerancia                    numeric(7, 3),
    ADD COLUMN IF NOT EXISTS quantidade_produzida          numeric(14, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS fator_rastreabilidade_desossa numeric(12, 4),
    ADD COLUMN IF NOT EXISTS id_ordem_venda                bigint;
CREATE INDEX IF NOT EXISTS item_tabela_pcp_ordem ON tavro_pcp.item_tabela_pcp (id_tabela_pcp);

-- Families of raw materials, product groups of a family, and the raw materials of a
-- family (yield: a product reaches its raw material through group and family).
CREATE TABLE tavro_pcp.familia (
    id_familia integer PRIMARY KEY,
    descricao  varchar(80) NOT NULL
);
CREATE TABLE tavro_pcp.grupo (
    id_grupo   integer PRIMARY KEY,
    descricao  varchar(80) NOT NULL,
    id_familia integer REFERENCES tavro_pcp.familia
);
CREATE INDEX grupo_familia ON tavro_pcp.grupo (id_familia);
CREATE TABLE tavro_pcp.familia_materia_prima (
    id_familia  integer NOT NULL REFERENCES tavro_pcp.familia,
    id_material integer NOT NULL REFERENCES tavro_mat.material,
    PRIMARY KEY (id_familia, id_material)
);

-- Piece types (a return piece type makes a deboning weighing count for returns) and the
-- product's group and unit of measure.
CREATE TABLE tavro_pcp.tipo_peca (
    id_tipo_peca integer PRIMARY KEY,
    descricao    varchar(80) NOT NULL
);
ALTER TABLE tavro_ven.produto
    ADD COLUMN IF NOT EXISTS id_grupo              integer REFERENCES tavro_pcp.grupo,
    ADD COLUMN IF NOT EXISTS id_tipo_peca          integer REFERENCES tavro_pcp.tipo_peca,
    ADD COLUMN IF NOT EXISTS codigo_unidade_medida varchar(6);
CREATE INDEX IF NOT EXISTS produto_grupo ON tavro_ven.produto (id_grupo) WHERE id_grupo IS NOT NULL;
CREATE INDEX IF NOT EXISTS produto_material ON tavro_ven.produto (id_material) WHERE id_material IS NOT NULL;

-- Composition families: a family belongs to a product group (the group it composes)
-- and lists the products whose pieces compose it.
CREATE TABLE tavro_pcp.familia_composicao (
    id_familia_composicao integer PRIMARY KEY,
    descricao             varchar(80) NOT NULL,
    id_grupo              integer REFERENCES tavro_pcp.grupo
);
CREATE INDEX familia_composicao_grupo ON tavro_pcp.familia_composicao (id_grupo);
CREATE TABLE tavro_pcp.familia_composicao_produto (
    id_familia_composicao integer NOT NULL REFERENCES tavro_pcp.familia_composicao,
    sequencial_produto    bigint NOT NULL REFERENCES tavro_ven.produto,
    PRIMARY KEY (id_familia_composicao, sequencial_produto)
);
CREATE INDEX familia_composicao_produto_produto ON tavro_pcp.familia_composicao_produto (sequencial_produto);

-- A product's description per label language.
CREATE TABLE tavro_ven.produto_pcp (
    sequencial_produto bigint NOT NULL REFERENCES tavro_ven.produto,
    id_idioma          integer NOT NULL,
    descricao          varchar(200) NOT NULL,
    PRIMARY KEY (sequencial_produto, id_idioma)
);

-- Stock parameters of a company: how many days ahead of today a production date may lie.
CREATE TABLE tavro_mat.parametro_materiais (
    codigo_empresa       integer PRIMARY KEY,
    dias_futuros_estoque integer
);

-- Traceability model of a destination market: "N" counts carcasses classified "EX" or
-- "NR" for it, "S" and "B" only "EX".
ALTER TABLE tavro_pec.destino_abate ADD COLUMN IF NOT EXISTS modelo_rastreabilidade varchar(1);
-- Carcass classifications: the result of a carcass for a destination, classified for an
-- order item on a line.
CREATE TABLE tavro_pec.classificacao_carcaca (
    id_classificacao_carcaca bigserial PRIMARY KEY,
    id_carcaca_pesagem       bigint NOT NULL REFERENCES tavro_pec.carcaca_pesagem,
    id_item_tabela_pcp       bigint NOT NULL REFERENCES tavro_pcp.item_tabela_pcp,
    id_linha_producao        integer REFERENCES tavro_pcp.linha_producao,
    id_destino_abate         integer NOT NULL REFERENCES tavro_pec.destino_abate,
    resultado                varchar(2) NOT NULL
);
CREATE INDEX classificacao_carcaca_item ON tavro_pec.classificacao_carcaca (id_item_tabela_pcp, id_destino_abate);

-- Items of a reception traced into production: a box made from it carries the item in
-- lote_entrada.id_rastreio_origem; the received boxes carry their reception item.
CREATE TABLE tavro_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado bigint PRIMARY KEY,
    id_recepcao_produto        bigint NOT NULL REFERENCES tavro_mat.recepcao_produto,
    sequencial_produto         bigint NOT NULL REFERENCES tavro_ven.produto,
    ignorar_recepcao           integer DEFAULT 0
);
CREATE INDEX recepcao_item_rastreado_recepcao ON tavro_pcp.recepcao_item_rastreado (id_recepcao_produto);
ALTER TABLE tavro_pcp.lote_entrada
    ADD COLUMN IF NOT EXISTS id_item_recepcao_produto bigint,
    ADD COLUMN IF NOT EXISTS id_item_lote_devolucao   bigint;
CREATE INDEX lote_entrada_rastreio_origem
    ON tavro_pcp.lote_entrada (id_rastreio_origem) INCLUDE (peso, id_item_recepcao_produto, id_tabela_pcp, id_item_lote_devolucao)
    WHERE id_rastreio_origem IS NOT NULL;

-- Boxes of an order by product, and of an order item (piece balances, generic orders).
CREATE INDEX lote_entrada_ordem_produto
    ON tavro_pcp.lote_entrada (id_tabela_pcp, sequencial_produto) INCLUDE (quantidade, producao)
    WHERE id_tabela_pcp IS NOT NULL;
CREATE INDEX lote_entrada_item_ordem
    ON tavro_pcp.lote_entrada (id_item_tabela_pcp) INCLUDE (peso) WHERE id_item_tabela_pcp IS NOT NULL;

-- Raw-material returns: the piece types that a product returns as (per company
-- parameters), and the return weights already entered against an order.
CREATE TABLE tavro_pcp.parametros_produto_retorno (
    id_parametros_produto_retorno integer PRIMARY KEY,
    id_parametros                 integer NOT NULL,
    sequencial_produto            bigint NOT NULL REFERENCES tavro_ven.produto,
    id_tipo_peca                  integer NOT NULL REFERENCES tavro_pcp.tipo_peca,
    retorno_mp_etiqueta_por_peca  integer DEFAULT 0
);
CREATE INDEX parametros_produto_retorno_produto
    ON tavro_pcp.parametros_produto_retorno (sequencial_produto, id_parametros);
CREATE TABLE tavro_pec.entrada_desossa_retorno (
    id_entrada_desossa_retorno bigserial PRIMARY KEY,
    id_tabela_pcp              bigint NOT NULL REFERENCES tavro_pcp.tabela_pcp,
    peso_retorno               numeric(12, 3) NOT NULL DEFAULT 0,
    data                       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario                    varchar(60) DEFAULT session_user
);
CREATE INDEX entrada_desossa_retorno_ordem ON tavro_pec.entrada_desossa_retorno (id_tabela_pcp);

-- Lot parameters are found by their number.
CREATE INDEX IF NOT EXISTS parametro_lote_numero ON tavro_pcp.parametro_lote (numero_lote);
