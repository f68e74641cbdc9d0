-- Order items and orders closed by the box that completes them, in the box's own
-- transaction, and opened again when that box is undone. Lock order: the item, then its
-- order (a box locks its item before it is recorded).

-- Closes the order when every one of its items is concluded (situation C), under the
-- order's lock. Returns 1 when it closed the order; 0 for an unknown order, an order
-- already closed, or one with an item still open.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_tabela_pcp__encerra_ordem_producao(p_id_tabela_pcp numeric)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    v_situacao varchar;
BEGIN
    SELECT t.situacao INTO v_situacao
      FROM tavro_pcp.tabela_pcp t
     WHERE t.id_tabela_pcp = p_id_tabela_pcp::bigint
       FOR UPDATE;
    IF NOT FOUND OR v_situacao IS NOT DISTINCT FROM 'C' THEN
        RETURN 0;
    END IF;
    IF EXISTS (SELECT 1 FROM tavro_pcp.item_tabela_pcp i
                WHERE i.id_tabela_pcp = p_id_tabela_pcp::bigint AND coalesce(i.situacao, 'A') <> 'C') THEN
        RETURN 0;
    END IF;
    UPDATE tavro_pcp.tabela_pcp
       SET situacao = 'C', data_encerramento = localtimestamp(0)
     WHERE id_tabela_pcp = p_id_tabela_pcp::bigint;
    RETURN 1;
END $$;

-- After a box of the item was recorded (the item locked by its caller): counts the item's
-- production boxes (boxes for products in units, `p_por_unidade` = 1, else their weight)
-- and closes the item when they reach its one target, the quantity to produce plus its
-- tolerance; then closes the order when all its items are concluded. The box that closed
-- them (`p_id_lote_entrada`) is kept with them. An item without a quantity to produce
-- has no target, and the items of a generic order (one without a production date) are
-- never closed by their boxes. Returns 0 (nothing closed), 1 (the item) or 2 (the item
-- and its order).
DROP FUNCTION IF EXISTS tavro_pcp.pkg_item_tabela_pcp__fechar_item_produzido(numeric, integer);
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_item_tabela_pcp__fechar_item_produzido(
    p_id_item_tabela_pcp numeric, p_por_unidade integer, p_id_lote_entrada numeric DEFAULT NULL)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    v_ordem    bigint;
    v_situacao varchar;
    v_alvo     numeric;
    v_feito    numeric;
BEGIN
    SELECT i.id_tabela_pcp, coalesce(i.situacao, 'A'),
           i.quantidade_produzir + i.quantidade_produzir * coalesce(i.tolerancia, 0) / 100
      INTO v_ordem, v_situacao, v_alvo
      FROM tavro_pcp.item_tabela_pcp i
     WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint
       FOR UPDATE;
    IF NOT FOUND OR v_situacao <> 'A' OR v_alvo IS NULL THEN
        RETURN 0;
    END IF;
    IF EXISTS (SELECT 1 FROM tavro_pcp.tabela_pcp t WHERE t.id_tabela_pcp = v_ordem AND t.data_producao IS NULL) THEN
        RETURN 0;
    END IF;
    v_feito := tavro_pcp.pkg_item_tabela_pcp__produzido(p_id_item_tabela_pcp, p_por_unidade);
    IF v_feito < v_alvo THEN
        RETURN 0;
    END IF;
    UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C', id_lote_entrada_conclusao = p_id_lote_entrada::bigint
     WHERE id_item_tabela_pcp = p_id_item_tabela_pcp::bigint;
    IF tavro_pcp.pkg_tabela_pcp__encerra_ordem_producao(v_ordem) = 1 THEN
        UPDATE tavro_pcp.tabela_pcp SET id_lote_entrada_conclusao = p_id_lote_entrada::bigint
         WHERE id_tabela_pcp = v_ordem;
        RETURN 2;
    END IF;
    RETURN 1;
END $$;

-- What the item's production boxes hold: their count (`p_por_unidade` = 1) or weight.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_item_tabela_pcp__produzido(p_id_item_tabela_pcp numeric,
                                                                    p_por_unidade integer)
RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN p_por_unidade = 1 THEN count(*) ELSE coalesce(sum(l.peso), 0) END
      FROM tavro_pcp.lote_entrada l
     WHERE l.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint AND l.producao = 1
$$;

-- 1 when the item (locked by its caller) is one its boxes closed and that they would no
-- longer fill without the production box p_id_lote_entrada: its reversal opens it again.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_item_tabela_pcp__reabre_sem_caixa(p_id_item_tabela_pcp numeric,
                                                                           p_id_lote_entrada numeric)
RETURNS integer LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_item tavro_pcp.item_tabela_pcp%ROWTYPE;
    v_unidade integer;
    v_feito numeric;
BEGIN
    SELECT * INTO v_item FROM tavro_pcp.item_tabela_pcp i WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint;
    IF NOT FOUND OR v_item.situacao IS DISTINCT FROM 'C' OR v_item.id_lote_entrada_conclusao IS NULL
       OR v_item.quantidade_produzir IS NULL THEN
        RETURN 0;
    END IF;
    SELECT CASE WHEN coalesce(p.codigo_unidade_medida, 'U') = 'U' THEN 1 ELSE 0 END INTO v_unidade
      FROM tavro_ven.produto p WHERE p.sequencial_produto = v_item.sequencial_produto;
    v_unidade := coalesce(v_unidade, 1);
    SELECT CASE WHEN v_unidade = 1 THEN count(*) ELSE coalesce(sum(l.peso), 0) END INTO v_feito
      FROM tavro_pcp.lote_entrada l
     WHERE l.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint AND l.producao = 1
       AND l.id_lote_entrada <> p_id_lote_entrada::bigint;
    IF v_feito >= v_item.quantidade_produzir + v_item.quantidade_produzir * coalesce(v_item.tolerancia, 0) / 100 THEN
        RETURN 0;
    END IF;
    RETURN 1;
END $$;

-- After a production box of the item was reversed (the item locked by its caller): an
-- item that its boxes closed, and that they no longer fill, is open again, and so is its
-- order when its boxes closed it. Returns 1 when it opened the item.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_item_tabela_pcp__reabrir_item_estornado(p_id_item_tabela_pcp numeric)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    v_item tavro_pcp.item_tabela_pcp%ROWTYPE;
    v_unidade integer;
BEGIN
    SELECT * INTO v_item FROM tavro_pcp.item_tabela_pcp i
     WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint FOR UPDATE;
    IF NOT FOUND OR v_item.situacao IS DISTINCT FROM 'C' OR v_item.id_lote_entrada_conclusao IS NULL
       OR v_item.quantidade_produzir IS NULL THEN
        RETURN 0;
    END IF;
    SELECT CASE WHEN coalesce(p.codigo_unidade_medida, 'U') = 'U' THEN 1 ELSE 0 END INTO v_unidade
      FROM tavro_ven.produto p WHERE p.sequencial_produto = v_item.sequencial_produto;
    IF tavro_pcp.pkg_item_tabela_pcp__produzido(p_id_item_tabela_pcp, coalesce(v_unidade, 1))
       >= v_item.quantidade_produzir + v_item.quantidade_produzir * coalesce(v_item.tolerancia, 0) / 100 THEN
        RETURN 0;
    END IF;
    UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', id_lote_entrada_conclusao = NULL
     WHERE id_item_tabela_pcp = v_item.id_item_tabela_pcp;
    UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL, id_lote_entrada_conclusao = NULL
     WHERE id_tabela_pcp = v_item.id_tabela_pcp AND situacao = 'C' AND id_lote_entrada_conclusao IS NOT NULL;
    RETURN 1;
END $$;

-- Undoes what a box's record closed: the item goes back to situation A and, when the box
-- had closed it too, its order is open again.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_item_tabela_pcp__reabrir_item(p_id_item_tabela_pcp numeric,
                                                                       p_reabrir_ordem integer)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_ordem bigint;
BEGIN
    UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', id_lote_entrada_conclusao = NULL
     WHERE id_item_tabela_pcp = p_id_item_tabela_pcp::bigint AND situacao = 'C'
    RETURNING id_tabela_pcp INTO v_ordem;
    IF p_reabrir_ordem = 1 AND v_ordem IS NOT NULL THEN
        UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL, id_lote_entrada_conclusao = NULL
         WHERE id_tabela_pcp = v_ordem AND situacao = 'C';
    END IF;
END $$;
