-- What the label-entry dialog reads: who created a box, the box links that take it out
-- of reach (returns of raw material, received products), deboning weighings generated
-- by the automatic process, pre-labels of the automated conveyor, and the reasons of
-- reversals and second copies.

-- The login user who recorded the box (the label thread's session user).
ALTER TABLE tavro_pcp.lote_entrada
    ADD COLUMN IF NOT EXISTS usuario_criacao          varchar(60),
    ADD COLUMN IF NOT EXISTS id_item_lote_devolucao   bigint,
    ADD COLUMN IF NOT EXISTS id_item_recepcao_produto bigint;
ALTER TABLE tavro_pcp.lote_entrada ALTER COLUMN usuario_criacao SET DEFAULT session_user;

-- A deboning weighing that the automatic process generated (its box may be reversed
-- although cancelled).
ALTER TABLE tavro_pcp.desossa_pesagem
    ADD COLUMN IF NOT EXISTS pesagem_gerada_processo_autom integer NOT NULL DEFAULT 0;

-- Pre-labels are looked up by their id.
CREATE INDEX IF NOT EXISTS producao_automatica_pre_etiqueta
    ON tavro_pcp.producao_automatica (id_pre_etiqueta);

-- The newest produced, unshipped box of a product.
CREATE INDEX IF NOT EXISTS lote_entrada_produto_produzido
    ON tavro_pcp.lote_entrada (sequencial_produto, numero_caixa DESC)
    WHERE producao = 1 AND expedido = 0;

-- Reasons of a production reversal: the reasons recorded with reversed boxes.
CREATE OR REPLACE VIEW tavro_pcp.motivo_estorno_producao AS
    SELECT id_motivo_estorno, descricao FROM tavro_pcp.motivo_estorno;

-- Reasons of a second copy of a box label.
CREATE TABLE IF NOT EXISTS tavro_pcp.motivo_segunda_via (
    id_motivo_segunda_via integer PRIMARY KEY,
    descricao             varchar(120) NOT NULL
);
