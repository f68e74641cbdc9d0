-- Where a box comes from and where it goes besides production and shipping: receptions,
-- returns, requisitions, inventories, cancellations, storage invoices, consumption in
-- deboning, quarter declassification and product transformation; and the slaughter side
-- (slaughter lots, carcass weighings, quartering) that traces a box to its animals.

ALTER TABLE tavro_pec.destino_abate ADD COLUMN sigla varchar(10);
ALTER TABLE tavro_ven.produto ADD COLUMN classificacao varchar(3); -- 'CCO' bone-in, 'MIU' offal

CREATE TABLE tavro_fin.fornecedor (
    codigo_fornecedor integer PRIMARY KEY,
    razao_social      varchar(120) NOT NULL,
    numero_sif        varchar(10)
);

-- Invoices: sales and storage shipments (armazenagem = 1); a sale may be cancelled.
ALTER TABLE tavro_fis.nota_fiscal
    ALTER COLUMN data_criacao DROP NOT NULL,
    ADD COLUMN armazenagem       integer NOT NULL DEFAULT 0,
    ADD COLUMN data_cancelamento timestamp(0);
ALTER TABLE tavro_ven.pedido ADD COLUMN data_faturamento timestamp(0);
-- Supplier invoices of received goods.
CREATE TABLE tavro_fis.nota_fiscal_entrada (
    id_nota_fiscal_entrada bigint PRIMARY KEY,
    especie                varchar(5) NOT NULL DEFAULT 'NFe',
    numero                 integer NOT NULL,
    serie                  varchar(5),
    categoria              varchar(60),
    codigo_fornecedor      integer REFERENCES tavro_fin.fornecedor
);

-- Boxes received from suppliers, or taken back when their sale invoice was cancelled.
CREATE TABLE tavro_mat.recepcao_produto (
    id_recepcao_produto    bigint PRIMARY KEY,
    data                   timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    codigo_fornecedor      integer REFERENCES tavro_fin.fornecedor,
    id_nota_fiscal_entrada bigint REFERENCES tavro_fis.nota_fiscal_entrada,
    id_nota_fiscal         bigint REFERENCES tavro_fis.nota_fiscal, -- cancelled sale taken back
    codigo_almoxarifado    integer REFERENCES tavro_mat.almoxarifado
);
-- Physical returns from customers, with their occurrence report (B.O.).
CREATE TABLE tavro_ven.devolucao (
    id_devolucao   bigint PRIMARY KEY,
    numero_bo      varchar(20) NOT NULL,
    id_nota_fiscal bigint REFERENCES tavro_fis.nota_fiscal,
    codigo_cliente integer REFERENCES tavro_fin.cliente,
    data           timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
ALTER TABLE tavro_pcp.lote_entrada
    ADD COLUMN id_recepcao_produto bigint REFERENCES tavro_mat.recepcao_produto,
    ADD COLUMN id_devolucao        bigint REFERENCES tavro_ven.devolucao,
    ADD COLUMN procedencia         integer REFERENCES tavro_pec.destino_abate;
ALTER TABLE tavro_pcp.lote_entrada_estorno
    ADD COLUMN id_recepcao_produto bigint REFERENCES tavro_mat.recepcao_produto,
    ADD COLUMN id_devolucao        bigint REFERENCES tavro_ven.devolucao;

-- Requisitions take boxes out of stock (lote_entrada.id_requisicao_produto_item).
CREATE TABLE tavro_mat.requisicao_produto (
    id_requisicao_produto bigint PRIMARY KEY,
    data                  timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario               varchar(60)
);
CREATE TABLE tavro_mat.requisicao_produto_item (
    id_requisicao_produto_item bigint PRIMARY KEY,
    id_requisicao_produto      bigint NOT NULL REFERENCES tavro_mat.requisicao_produto
);

-- Inventory counts and the boxes they cancelled (not found in the count).
CREATE TABLE tavro_mat.inventario (
    id_inventario       bigint PRIMARY KEY,
    codigo_almoxarifado integer REFERENCES tavro_mat.almoxarifado,
    data_fim_contagem   timestamp(0)
);
CREATE TABLE tavro_mat.inventario_caixa_cancelada (
    id_inventario   bigint NOT NULL REFERENCES tavro_mat.inventario,
    id_lote_entrada bigint NOT NULL,
    PRIMARY KEY (id_lote_entrada, id_inventario)
);

-- Outgoing stock movements of a box; tipo 'C' is a cancellation.
CREATE TABLE tavro_mat.movimento_saida (
    id_movimento_saida  bigserial PRIMARY KEY,
    id_lote_entrada     bigint NOT NULL,
    tipo                varchar(1) NOT NULL,
    data                timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario             varchar(60),
    codigo_almoxarifado integer REFERENCES tavro_mat.almoxarifado
);
CREATE INDEX movimento_saida_lote ON tavro_mat.movimento_saida (id_lote_entrada);

-- Slaughter: lots bought from farms, carcass weighings with their final destinations,
-- and the quartering that puts carcass quarters into boxes.
CREATE TABLE tavro_pec.lote_abate (
    id_lote_abate      bigint PRIMARY KEY,
    data_abate         date NOT NULL,
    codigo_empresa     integer NOT NULL,
    id_destino_abate   integer REFERENCES tavro_pec.destino_abate,
    propriedade_rural  varchar(120),
    cidade             varchar(80)
);
CREATE INDEX lote_abate_data ON tavro_pec.lote_abate (data_abate, codigo_empresa);
CREATE TABLE tavro_pec.carcaca_pesagem (
    id_carcaca_pesagem  bigint PRIMARY KEY,
    id_lote_abate       bigint NOT NULL REFERENCES tavro_pec.lote_abate,
    peso                numeric(12, 3) NOT NULL DEFAULT 0,
    procedencia_final   integer REFERENCES tavro_pec.destino_abate,
    procedencia_final_b integer REFERENCES tavro_pec.destino_abate
);
CREATE INDEX carcaca_pesagem_lote ON tavro_pec.carcaca_pesagem (id_lote_abate);
CREATE TABLE tavro_pcp.quarteio (
    id_quarteio        bigserial PRIMARY KEY,
    id_lote_entrada    bigint NOT NULL,
    id_carcaca_pesagem bigint REFERENCES tavro_pec.carcaca_pesagem,
    id_lote_abate      bigint NOT NULL REFERENCES tavro_pec.lote_abate,
    banda              integer NOT NULL DEFAULT 1,
    peso               numeric(12, 3) NOT NULL DEFAULT 0,
    estornado          integer NOT NULL DEFAULT 0
);
CREATE INDEX quarteio_lote ON tavro_pcp.quarteio (id_lote_entrada);

-- Deboning weighings: a box (a quarter) consumed by a production order.
CREATE TABLE tavro_pcp.desossa_pesagem (
    id_desossa_pesagem bigserial PRIMARY KEY,
    id_lote_entrada    bigint NOT NULL,
    id_tabela_pcp      bigint NOT NULL REFERENCES tavro_pcp.tabela_pcp,
    id_linha_producao  integer REFERENCES tavro_pcp.linha_producao,
    peso               numeric(12, 3) NOT NULL DEFAULT 0,
    data               timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    data_movimentacao  timestamp(0),
    usuario            varchar(60)
);
CREATE INDEX desossa_pesagem_lote ON tavro_pcp.desossa_pesagem (id_lote_entrada);
CREATE INDEX desossa_pesagem_ordem ON tavro_pcp.desossa_pesagem (id_tabela_pcp, data);

-- Quarters declassified, one row per reason.
CREATE TABLE tavro_pcp.motivo_desclassificacao (
    id_motivo_desclassificacao integer PRIMARY KEY,
    descricao                  varchar(120) NOT NULL
);
CREATE TABLE tavro_pcp.desclassificacao_quarto (
    id_desclassificacao_quarto bigserial PRIMARY KEY,
    id_lote_entrada            bigint NOT NULL,
    id_motivo_desclassificacao integer NOT NULL REFERENCES tavro_pcp.motivo_desclassificacao,
    data                       timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
CREATE INDEX desclassificacao_quarto_lote ON tavro_pcp.desclassificacao_quarto (id_lote_entrada);

-- Product transformations of the shop: boxes turned into another product.
CREATE TABLE tavro_mat.transformacao_produto (
    id_transformacao_produto   bigint PRIMARY KEY,
    data                       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    data_fechamento            timestamp(0),
    codigo_almoxarifado_destino integer REFERENCES tavro_mat.almoxarifado,
    sequencial_produto_destino bigint REFERENCES tavro_ven.produto,
    quantidade_pecas           numeric(12, 3)
);
CREATE TABLE tavro_mat.transformacao_produto_caixa (
    id_transformacao_produto bigint NOT NULL REFERENCES tavro_mat.transformacao_produto,
    id_lote_entrada          bigint NOT NULL,
    PRIMARY KEY (id_lote_entrada, id_transformacao_produto)
);

-- Boxes by print date, for the origin of boneless cuts.
CREATE INDEX lote_entrada_data_impressa ON tavro_pcp.lote_entrada (data_impressa, id_tabela_pcp) WHERE id_tabela_pcp IS NOT NULL;
