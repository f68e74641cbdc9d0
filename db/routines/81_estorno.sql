-- tavro_pcp.pkg_lote_entrada: reversal of a box label. The station runs the reversal
-- in one transaction: it locks the box's pallet and then the box (the order of the
-- pallet routines) with pkg_lote_entrada__trava_estorno, which re-checks under the
-- locks what the window checked, then clears the box's links and moves the box with
-- pkg_lote_entrada__estorna_lote_entrada. Refusals are raised with SQLSTATE 'TV001'
-- and the operator's text.

-- Locks the box for its reversal (its pallet first) and returns the pallet it is on
-- (null: none) with the pallet's situation and box count, as they stand under the lock.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__trava_estorno(p_id_lote_entrada numeric,
    OUT id_pallet bigint, OUT situacao varchar, OUT qtde integer)
LANGUAGE plpgsql AS $$
DECLARE
    v_caixa  tavro_pcp.lote_entrada%ROWTYPE;
    v_pallet bigint;
    v_numero varchar;
    v_item   bigint;
    v_ordem  record;
BEGIN
    -- The box's order item first (the order of the label runs: item, then pallet), as
    -- its reversal may open the item again.
    SELECT l.id_item_tabela_pcp INTO v_item FROM tavro_pcp.lote_entrada l
     WHERE l.id_lote_entrada = p_id_lote_entrada::bigint;
    IF v_item IS NOT NULL THEN
        PERFORM 1 FROM tavro_pcp.item_tabela_pcp i WHERE i.id_item_tabela_pcp = v_item FOR UPDATE;
    END IF;
    LOOP
        SELECT l.id_pallet INTO v_pallet FROM tavro_pcp.lote_entrada l WHERE l.id_lote_entrada = p_id_lote_entrada::bigint;
        IF NOT FOUND THEN
            SELECT r.numero_caixa INTO v_numero FROM tavro_pcp.lote_entrada_estorno r
             WHERE r.id_lote_entrada = p_id_lote_entrada::bigint;
            IF FOUND THEN
                RAISE EXCEPTION 'A Etiqueta % já passou pelo Estorno!', v_numero USING ERRCODE = 'TV001';
            END IF;
            RAISE EXCEPTION 'Número de Etiqueta inexistente!' USING ERRCODE = 'TV001';
        END IF;
        IF v_pallet IS NOT NULL THEN
            -- A station's pallet after its item, as the station's pallet routines lock them
            -- (the reversal may open the pallet again).
            PERFORM tavro_pcp.pkg_pallet__bloqueia_pallet_apos_item(v_pallet);
        END IF;
        SELECT * INTO v_caixa FROM tavro_pcp.lote_entrada l WHERE l.id_lote_entrada = p_id_lote_entrada::bigint FOR UPDATE;
        IF NOT FOUND THEN
            CONTINUE; -- reversed meanwhile: the first step says so
        END IF;
        EXIT WHEN v_caixa.id_pallet IS NOT DISTINCT FROM v_pallet;
        -- Moved to another pallet while this one was being locked: lock that one.
    END LOOP;
    IF v_caixa.expedido <> 0 THEN
        RAISE EXCEPTION 'A Etiqueta % já foi Expedida!', v_caixa.numero_caixa USING ERRCODE = 'TV001';
    END IF;
    IF tavro_pcp.pkg_lote_entrada__bloqueada(v_caixa.id_lote_entrada) = 1 THEN
        RAISE EXCEPTION 'A Etiqueda informada [%] encontra-se BLOQUEADA! Não é possível efetuar o estorno!',
            v_caixa.numero_caixa USING ERRCODE = 'TV001';
    END IF;
    -- A box of a closed order is reversed only when its reversal opens the order again: the
    -- order closed by a box and the box's item, closed by its boxes, no longer full without
    -- this one (the item is locked; the order after the box, as a label run takes them).
    IF v_caixa.id_tabela_pcp IS NOT NULL THEN
        SELECT t.situacao, t.id_lote_entrada_conclusao INTO v_ordem
          FROM tavro_pcp.tabela_pcp t WHERE t.id_tabela_pcp = v_caixa.id_tabela_pcp FOR UPDATE;
        IF FOUND AND v_ordem.situacao IS DISTINCT FROM 'A'
           AND NOT (v_ordem.situacao = 'C' AND v_ordem.id_lote_entrada_conclusao IS NOT NULL
                    AND v_caixa.producao = 1 AND v_caixa.id_item_tabela_pcp IS NOT NULL
                    AND tavro_pcp.pkg_item_tabela_pcp__reabre_sem_caixa(v_caixa.id_item_tabela_pcp,
                                                                        v_caixa.id_lote_entrada) = 1) THEN
            RAISE EXCEPTION 'A Ordem de Produção % já foi encerrada.', v_caixa.id_tabela_pcp USING ERRCODE = 'TV001';
        END IF;
    END IF;
    id_pallet := v_pallet;
    IF v_pallet IS NOT NULL THEN
        SELECT p.situacao INTO situacao FROM tavro_pcp.pallet p WHERE p.id_pallet = v_pallet;
        qtde := tavro_pcp.pkg_pallet__quantidade_caixas(v_pallet);
    END IF;
END $$;

-- 1 when the box's newest production block is a block (not a release).
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__bloqueada(p_id_lote_entrada numeric) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT coalesce((SELECT CASE b.tipo WHEN 'B' THEN 1 ELSE 0 END FROM tavro_pcp.bloqueio_producao b
                      WHERE b.id_lote_entrada = p_id_lote_entrada::bigint
                      ORDER BY b.data DESC, b.id_bloqueio_producao DESC LIMIT 1), 0)
$$;

-- tavro_pcp.pkg_lote_entrada.apagar_processos_fabricacao: what the box's making
-- recorded besides the box (its slaughter-lot links).
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__apagar_processos_fabricacao(p_id_lote_entrada numeric)
RETURNS void LANGUAGE sql AS $$
    DELETE FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = p_id_lote_entrada::bigint
$$;

-- tavro_pcp.pkg_lote_entrada.estorna_lote_entrada: moves the (locked) box into
-- lote_entrada_estorno with the reason and the user, takes it off its pallet and
-- recomputes the pallet's weight and situation.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_lote_entrada__estorna_lote_entrada(p_id_lote_entrada numeric,
                                                                            p_id_motivo_estorno numeric)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_caixa tavro_pcp.lote_entrada%ROWTYPE;
BEGIN
    SELECT * INTO v_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Caixa % não encontrada!', p_id_lote_entrada USING ERRCODE = 'TV001';
    END IF;
    INSERT INTO tavro_pcp.lote_entrada_estorno (id_lote_entrada, numero_caixa, data_producao, data_impressa,
            data_validade, sequencial_produto, peso, tara_total, quantidade, id_tabela_pcp, id_parametro_lote,
            codigo_almoxarifado, codigo_sif, usuario_estorno, id_motivo_estorno, id_recepcao_produto, id_devolucao,
            id_linha_producao, id_item_tabela_pcp, nome_terminal, data_etiqueta, id_pallet, id_idioma, codigo_empresa)
    VALUES (v_caixa.id_lote_entrada, v_caixa.numero_caixa, v_caixa.data_producao, v_caixa.data_impressa,
            v_caixa.data_validade, v_caixa.sequencial_produto, v_caixa.peso, v_caixa.tara_total, v_caixa.quantidade,
            v_caixa.id_tabela_pcp, v_caixa.id_parametro_lote, v_caixa.codigo_almoxarifado, v_caixa.codigo_sif,
            session_user, p_id_motivo_estorno, v_caixa.id_recepcao_produto, v_caixa.id_devolucao,
            v_caixa.id_linha_producao, v_caixa.id_item_tabela_pcp, v_caixa.nome_terminal, v_caixa.data_etiqueta,
            v_caixa.id_pallet, v_caixa.id_idioma, v_caixa.codigo_empresa);
    DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = v_caixa.id_lote_entrada;
    IF v_caixa.id_pallet IS NOT NULL THEN
        PERFORM tavro_pcp.pkg_pallet__atualiza_situacao(v_caixa.id_pallet);
    END IF;
    -- The item (and order) its boxes had closed is open again when they no longer fill it.
    IF v_caixa.id_item_tabela_pcp IS NOT NULL AND v_caixa.producao = 1 THEN
        PERFORM tavro_pcp.pkg_item_tabela_pcp__reabrir_item_estornado(v_caixa.id_item_tabela_pcp);
    END IF;
END $$;
