-- Label issue: undoing a box whose label did not print, reprocessing, shelves,
-- slaughter lots and the stock ledger.

-- A box removed while pkg_lote_entrada.v_cancelando_impressao = 1 is logged with the
-- motive in pkg_lote_entrada.v_motivo_nao_impressao.
CREATE OR REPLACE FUNCTION tavro_pcp.lote_entrada_registra_nao_impresso() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF coalesce(current_setting('pkg_lote_entrada.v_cancelando_impressao', true), '0') = '1' THEN
        INSERT INTO tavro_pcp.lote_entrada_nao_impresso (id_lote_entrada, numero_caixa, sequencial_produto, peso, motivo)
        VALUES (OLD.id_lote_entrada, OLD.numero_caixa, OLD.sequencial_produto, OLD.peso,
                current_setting('pkg_lote_entrada.v_motivo_nao_impressao', true));
    END IF;
    RETURN OLD;
END $$;
CREATE OR REPLACE TRIGGER lote_entrada_nao_impresso AFTER DELETE ON tavro_pcp.lote_entrada
    FOR EACH ROW EXECUTE FUNCTION tavro_pcp.lote_entrada_registra_nao_impresso();

-- Undoes the box of a label that did not print. The box is locked, then what the label
-- recorded with it goes (slaughter-lot links, internal-label links, automatic-production
-- rows) and the box is removed with the motive. A box whose record never reached the
-- database (its transaction was rolled back) has its motive logged with the label's number,
-- product and weight.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__cancelar_impressao(p_id_lote_entrada bigint, p_motivo text,
                                                                          p_numero_caixa text DEFAULT NULL,
                                                                          p_sequencial_produto bigint DEFAULT NULL,
                                                                          p_peso numeric DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_pallet bigint;
    v_atual  bigint;
    v_item   bigint;
BEGIN
    -- The box's order item first, as a label run and a reversal take it (the undo may open
    -- the item again); then its pallet before the box, as the pallet routines do; the
    -- pallet's weight and situation then follow the box's removal.
    SELECT id_item_tabela_pcp INTO v_item FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada;
    IF v_item IS NOT NULL THEN
        PERFORM 1 FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = v_item FOR UPDATE;
    END IF;
    LOOP
        SELECT id_pallet INTO v_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada;
        IF NOT FOUND THEN
            INSERT INTO tavro_pcp.lote_entrada_nao_impresso (id_lote_entrada, numero_caixa, sequencial_produto, peso,
                                                             motivo)
            VALUES (p_id_lote_entrada, p_numero_caixa, p_sequencial_produto, p_peso, p_motivo);
            RETURN;
        END IF;
        IF v_pallet IS NOT NULL THEN
            PERFORM tavro_pcp.pkg_pallet__bloqueia_pallet_apos_item(v_pallet);
        END IF;
        SELECT id_pallet INTO v_atual FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada FOR UPDATE;
        EXIT WHEN FOUND AND v_atual IS NOT DISTINCT FROM v_pallet;
        -- Moved or removed while its pallet was being locked: looked at again.
    END LOOP;
    DELETE FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = p_id_lote_entrada;
    UPDATE tavro_pcp.etiqueta_interna SET id_lote_entrada = NULL WHERE id_lote_entrada = p_id_lote_entrada;
    DELETE FROM tavro_pcp.producao_automatica WHERE id_lote_entrada = p_id_lote_entrada;
    DELETE FROM tavro_pcp.lote_entrada_pesagem WHERE id_lote_entrada = p_id_lote_entrada;
    PERFORM set_config('pkg_lote_entrada.v_cancelando_impressao', '1', false);
    PERFORM set_config('pkg_lote_entrada.v_motivo_nao_impressao', coalesce(p_motivo, ''), false);
    BEGIN
        DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada;
    EXCEPTION WHEN OTHERS THEN
        PERFORM set_config('pkg_lote_entrada.v_cancelando_impressao', '0', false);
        RAISE;
    END;
    PERFORM set_config('pkg_lote_entrada.v_cancelando_impressao', '0', false);
    IF v_pallet IS NOT NULL THEN
        PERFORM tavro_pcp.pkg_pallet__atualiza_situacao(v_pallet);
    END IF;
END $$;

CREATE OR REPLACE FUNCTION tavro_pcp.pkg_conta_corrente_lote__incluir(
    p_id_lote_entrada bigint, p_a1 numeric, p_a2 numeric, p_a3 numeric, p_a4 numeric, p_a5 numeric,
    p_sequencial_produto bigint, p_codigo_almoxarifado integer, p_numero_caixa text, p_data_producao date,
    p_peso numeric, p_id_lote_origem bigint, p_tipo_movimento numeric, p_especie_movimento text,
    p_a6 numeric, p_entrada_saida text, p_quantidade numeric) RETURNS bigint
LANGUAGE sql AS $$
    INSERT INTO tavro_pcp.conta_corrente_lote (id_lote_entrada, sequencial_produto, codigo_almoxarifado, numero_caixa,
                                              data_producao, peso, id_lote_origem, tipo_movimento, especie_movimento,
                                              entrada_saida, quantidade)
    VALUES (p_id_lote_entrada, p_sequencial_produto, p_codigo_almoxarifado, p_numero_caixa, p_data_producao, p_peso,
            p_id_lote_origem, p_tipo_movimento, p_especie_movimento, p_entrada_saida, p_quantidade)
    RETURNING id_conta_corrente_lote
$$;

-- The earlier box of a reprocessed label: cancelled and moved out of stock. Returns the
-- ledger row written (null when the box does not exist), which is what an undo removes.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__reprocessar(p_id_lote_anterior bigint) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
    r record;
BEGIN
    SELECT l.id_lote_entrada, l.sequencial_produto,
           coalesce(l.codigo_almoxarifado, m.codigo_almoxarifado) AS almoxarifado,
           l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento
      INTO r
      FROM tavro_pcp.lote_entrada l
      JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
      LEFT JOIN tavro_mat.material m ON m.id_material = p.id_material
     WHERE l.id_lote_entrada = p_id_lote_anterior
       FOR UPDATE OF l;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    UPDATE tavro_pcp.lote_entrada SET reprocessamento = 1, cancelado = 1 WHERE id_lote_entrada = p_id_lote_anterior;
    RETURN tavro_pcp.pkg_conta_corrente_lote__incluir(r.id_lote_entrada, NULL, NULL, NULL, NULL, NULL,
                r.sequencial_produto, r.almoxarifado, r.numero_caixa, r.data_producao, r.peso, r.id_lote_entrada,
                r.tipo_movimento, r.especie_movimento, NULL, 'S', 0);
END $$;

-- Undoes one reprocessing: the ledger row it wrote goes, and only when that row is still
-- there (an undo runs once) the earlier box is back in stock.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__desfazer_reprocessamento(p_id_lote_anterior bigint,
                                                                                p_id_conta_corrente_lote bigint)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    PERFORM 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_anterior FOR UPDATE;
    DELETE FROM tavro_pcp.conta_corrente_lote
     WHERE id_conta_corrente_lote = p_id_conta_corrente_lote AND id_lote_entrada = p_id_lote_anterior;
    IF FOUND THEN
        UPDATE tavro_pcp.lote_entrada SET reprocessamento = 0, cancelado = 0 WHERE id_lote_entrada = p_id_lote_anterior;
    END IF;
END $$;

-- Adds pieces of a slaughter lot to a box (a new row when the box has none of that lot).
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__adicionar_lote_abate(p_id_lote_entrada bigint, p_id_lote_abate bigint,
                                                                            p_quantidade_peca numeric) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_id bigint := nextval('tavro_pcp.sq_lote_entrada_lote_abate');
BEGIN
    UPDATE tavro_pcp.lote_entrada_lote_abate SET quantidade_peca = quantidade_peca + p_quantidade_peca
     WHERE id_lote_entrada = p_id_lote_entrada AND id_lote_abate = p_id_lote_abate;
    IF NOT FOUND THEN
        INSERT INTO tavro_pcp.lote_entrada_lote_abate (id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate, quantidade_peca)
        VALUES (v_id, p_id_lote_entrada, p_id_lote_abate, p_quantidade_peca);
    END IF;
END $$;

-- Puts a box on a shelf slot: product shelves ('P') or loose shelves ('A'). When some
-- shelf is full, the lowest free position of each shelf competes; otherwise the row
-- after the highest occupied position is filled, aisle by aisle.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_prateleira__atualizar(p_tipo text, p_sequencial_produto bigint, p_numero_caixa text)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_prateleiras integer[];
    v_cheia boolean;
    v_item bigint;
    v_ordem integer;
BEGIN
    IF p_tipo = 'P' THEN
        SELECT array_agg(numero_prateleira ORDER BY numero_prateleira) INTO v_prateleiras
          FROM tavro_pcp.prateleira WHERE sequencial_produto = p_sequencial_produto;
    ELSIF p_tipo = 'A' THEN
        SELECT array_agg(numero_prateleira ORDER BY numero_prateleira) INTO v_prateleiras
          FROM tavro_pcp.prateleira WHERE sequencial_produto IS NULL;
    ELSE
        RETURN;
    END IF;
    IF v_prateleiras IS NULL THEN
        RETURN;
    END IF;
    -- Label runs of several stations fill the same shelves one at a time.
    PERFORM 1 FROM tavro_pcp.prateleira WHERE numero_prateleira = ANY (v_prateleiras) ORDER BY numero_prateleira FOR UPDATE;

    SELECT bool_or(i.id_lote_entrada IS NOT NULL) INTO v_cheia
      FROM tavro_pcp.item_prateleira i
     WHERE i.id_item_prateleira IN (SELECT max(id_item_prateleira) FROM tavro_pcp.item_prateleira
                                     WHERE numero_prateleira = ANY (v_prateleiras) GROUP BY numero_prateleira);
    IF coalesce(v_cheia, false) THEN
        SELECT i.id_item_prateleira INTO v_item
          FROM tavro_pcp.item_prateleira i JOIN tavro_pcp.prateleira p ON p.numero_prateleira = i.numero_prateleira
         WHERE i.numero_prateleira = ANY (v_prateleiras) AND i.id_lote_entrada IS NULL
           AND i.ordem = (SELECT min(f.ordem) FROM tavro_pcp.item_prateleira f
                           WHERE f.numero_prateleira = i.numero_prateleira AND f.id_lote_entrada IS NULL)
         ORDER BY p.corredor, p.numero_prateleira, i.id_item_prateleira
         LIMIT 1;
    ELSE
        SELECT coalesce(max(ordem), 0) + 1 INTO v_ordem FROM tavro_pcp.item_prateleira
         WHERE numero_prateleira = ANY (v_prateleiras) AND id_lote_entrada IS NOT NULL;
        SELECT i.id_item_prateleira INTO v_item
          FROM tavro_pcp.item_prateleira i JOIN tavro_pcp.prateleira p ON p.numero_prateleira = i.numero_prateleira
         WHERE i.numero_prateleira = ANY (v_prateleiras) AND i.id_lote_entrada IS NULL AND i.ordem = v_ordem
         ORDER BY p.corredor, p.numero_prateleira, i.id_item_prateleira
         LIMIT 1;
    END IF;
    IF v_item IS NOT NULL THEN
        UPDATE tavro_pcp.item_prateleira
           SET id_lote_entrada = (SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada WHERE numero_caixa = p_numero_caixa)
         WHERE id_item_prateleira = v_item;
    END IF;
END $$;
