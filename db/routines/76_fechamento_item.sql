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
-- tolerance; then closes the order when all its items are concluded. An item without a
-- quantity to produce has no target. Returns 0 (nothing closed), 1 (the item) or 2 (the
-- item and its order).
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_item_tabela_pcp__fechar_item_produzido(
    p_id_item_tabela_pcp numeric, p_por_unidade integer)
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
    SELECT CASE WHEN p_por_unidade = 1 THEN count(*) ELSE coalesce(sum(l.peso), 0) END INTO v_feito
      FROM tavro_pcp.lote_entrada l
     WHERE l.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint AND l.producao = 1;
    IF v_feito < v_alvo THEN
        RETURN 0;
    END IF;
    UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = p_id_item_tabela_pcp::bigint;
    IF tavro_pcp.pkg_tabela_pcp__encerra_ordem_producao(v_ordem) = 1 THEN
        RETURN 2;
    END IF;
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
    UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A'
     WHERE id_item_tabela_pcp = p_id_item_tabela_pcp::bigint AND situacao = 'C'
    RETURNING id_tabela_pcp INTO v_ordem;
    IF p_reabrir_ordem = 1 AND v_ordem IS NOT NULL THEN
        UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL
         WHERE id_tabela_pcp = v_ordem AND situacao = 'C';
    END IF;
END $$;
