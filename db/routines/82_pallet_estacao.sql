-- Pallets of a weighing station: one open pallet per order item (per terminal when the
-- item keeps pallets apart). Lock order: the item, then its pallets (a box locks its item
-- before it is recorded, so the box and the station's pallet routines take turns).

-- The item's open station pallet for the terminal (any terminal's when the item shares
-- its pallets), newest first; null when there is none.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__pallet_aberto_item(p_id_item_tabela_pcp numeric, p_nome_terminal varchar)
RETURNS bigint LANGUAGE sql STABLE AS $$
    SELECT p.id_pallet FROM tavro_pcp.pallet p
      JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp
     WHERE p.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint AND p.situacao = 'I' AND p.origem = 'P'
       AND (i.pallet_distinto <> 1 OR p.nome_terminal = p_nome_terminal)
     ORDER BY p.id_pallet DESC LIMIT 1
$$;

-- The open pallet of the item for the terminal, created when there is none, under the
-- item's lock: two terminals never open two pallets for one shared item. A pallet for
-- no product (0 or unknown) is refused.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__cria_pallet_estacao(
    p_id_item_tabela_pcp numeric, p_nome_terminal varchar, p_sequencial_produto numeric,
    p_codigo_almoxarifado numeric, p_desmontar numeric) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
    v_pallet bigint;
BEGIN
    PERFORM 1 FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = p_id_item_tabela_pcp::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Item % da Ordem de Produção não encontrado!', p_id_item_tabela_pcp USING ERRCODE = 'TV001';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM tavro_ven.produto WHERE sequencial_produto = p_sequencial_produto::bigint) THEN
        RAISE EXCEPTION 'Produto do pallet não encontrado!' USING ERRCODE = 'TV001';
    END IF;
    v_pallet := tavro_pcp.pkg_pallet__pallet_aberto_item(p_id_item_tabela_pcp, p_nome_terminal);
    IF v_pallet IS NOT NULL THEN
        RETURN v_pallet;
    END IF;
    v_pallet := nextval('tavro_pcp.sq_pallet');
    INSERT INTO tavro_pcp.pallet (id_pallet, sequencial_produto, data_abertura, usuario_abertura, situacao,
                                  codigo_almoxarifado, desmontar_automatico, tipo, tara_pallet, tara_rack,
                                  tara_strech, tara_cantoneira, id_item_tabela_pcp, origem, nome_terminal)
    VALUES (v_pallet, p_sequencial_produto::bigint, localtimestamp(0), trim(session_user), 'I',
            p_codigo_almoxarifado::integer, coalesce(p_desmontar, 0)::integer, 'N', 0, 0, 0, 0,
            p_id_item_tabela_pcp::bigint, 'P', p_nome_terminal);
    RETURN v_pallet;
END $$;

-- In a box's transaction, with the box's item locked: the pallet the box goes on. The
-- pallet the station showed when it is still the item's open pallet; else (concluded by
-- another terminal, reopened, excluded) the item's open pallet now, created like the one
-- shown when there is none. An open pallet that already holds its item's capacity (filled
-- by the pallet window, or the capacity lowered) takes no more boxes: it is concluded here
-- and returned in id_pallet_concluido, its label due to the caller, and the next open
-- pallet is taken or created.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__escolhe_pallet_caixa(
    p_id_pallet numeric, p_id_item_tabela_pcp numeric, p_nome_terminal varchar,
    OUT id_pallet bigint, OUT id_pallet_concluido bigint)
LANGUAGE plpgsql AS $$
DECLARE
    v_mostrado  tavro_pcp.pallet%ROWTYPE;
    v_candidato bigint;
    v_anterior  bigint;
BEGIN
    SELECT * INTO v_mostrado FROM tavro_pcp.pallet p WHERE p.id_pallet = p_id_pallet::bigint FOR UPDATE;
    IF FOUND AND v_mostrado.situacao = 'I' AND v_mostrado.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint THEN
        v_candidato := v_mostrado.id_pallet;
    ELSE
        v_candidato := tavro_pcp.pkg_pallet__pallet_aberto_item(p_id_item_tabela_pcp, p_nome_terminal);
    END IF;
    WHILE v_candidato IS NOT NULL AND v_candidato IS DISTINCT FROM v_anterior LOOP
        -- Checked again once locked (the item's lock is held: no box lands on it now).
        PERFORM 1 FROM tavro_pcp.pallet p WHERE p.id_pallet = v_candidato AND p.situacao = 'I' FOR UPDATE;
        IF FOUND THEN
            IF tavro_pcp.pkg_pallet__conclui_pallet_estacao(v_candidato, 1) = 0 THEN
                id_pallet := v_candidato;
                RETURN;
            END IF;
            id_pallet_concluido := v_candidato;
        END IF;
        v_anterior := v_candidato;
        v_candidato := tavro_pcp.pkg_pallet__pallet_aberto_item(p_id_item_tabela_pcp, p_nome_terminal);
    END LOOP;
    id_pallet := tavro_pcp.pkg_pallet__cria_pallet_estacao(
        p_id_item_tabela_pcp, p_nome_terminal,
        coalesce(v_mostrado.sequencial_produto,
                 (SELECT i.sequencial_produto FROM tavro_pcp.item_tabela_pcp i
                   WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp::bigint)),
        v_mostrado.codigo_almoxarifado, v_mostrado.desmontar_automatico);
END $$;

-- The pallet the box goes on, as above, for callers that do not print the label of a
-- full pallet concluded on the way.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__pallet_da_caixa(
    p_id_pallet numeric, p_id_item_tabela_pcp numeric, p_nome_terminal varchar) RETURNS bigint
LANGUAGE sql AS $$
    SELECT e.id_pallet FROM tavro_pcp.pkg_pallet__escolhe_pallet_caixa(p_id_pallet, p_id_item_tabela_pcp,
                                                                       p_nome_terminal) e
$$;

-- What the station's pallet holds: boxes counted for an item in boxes, else weights summed.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__produzido_estacao(p_id_pallet numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN i.unidade_produzida_pallet = 'C' THEN count(l.id_lote_entrada)::numeric
                ELSE coalesce(sum(l.peso), 0) END
      FROM tavro_pcp.pallet p
      JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp
      LEFT JOIN tavro_pcp.lote_entrada l ON l.id_pallet = p.id_pallet AND coalesce(l.cancelado, 0) = 0
     WHERE p.id_pallet = p_id_pallet::bigint
     GROUP BY i.unidade_produzida_pallet
$$;

-- Concludes the station's pallet when it is open and holds something: when p_cheio is 1
-- only if it holds its item's capacity (a capacity of 0 or none never concludes it by
-- itself). Returns 1 when this call concluded it, 0 otherwise (already concluded at
-- another terminal, empty, not full): only the caller that concluded it prints its label.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__conclui_pallet_estacao(p_id_pallet numeric, p_cheio numeric)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    v_pallet    tavro_pcp.pallet%ROWTYPE;
    v_produzido numeric;
    v_capacidade numeric;
BEGIN
    -- The item first (as a box locks it), then the pallet: a box being recorded on it
    -- and its conclusion take turns.
    PERFORM 1 FROM tavro_pcp.item_tabela_pcp i JOIN tavro_pcp.pallet p ON p.id_item_tabela_pcp = i.id_item_tabela_pcp
      WHERE p.id_pallet = p_id_pallet::bigint FOR UPDATE OF i;
    SELECT * INTO v_pallet FROM tavro_pcp.pallet WHERE id_pallet = p_id_pallet::bigint FOR UPDATE;
    IF NOT FOUND OR v_pallet.situacao <> 'I' THEN
        RETURN 0;
    END IF;
    -- The open pallet's weight is that of its boxes after every box.
    UPDATE tavro_pcp.pallet
       SET peso = (SELECT coalesce(sum(peso), 0) FROM tavro_pcp.lote_entrada
                    WHERE id_pallet = p_id_pallet::bigint AND coalesce(cancelado, 0) = 0)
     WHERE id_pallet = p_id_pallet::bigint;
    v_produzido := coalesce(tavro_pcp.pkg_pallet__produzido_estacao(p_id_pallet), 0);
    IF v_produzido <= 0 THEN
        RETURN 0;
    END IF;
    IF p_cheio = 1 THEN
        SELECT nullif(quantidade_produzida_pallet, 0) INTO v_capacidade FROM tavro_pcp.item_tabela_pcp
         WHERE id_item_tabela_pcp = v_pallet.id_item_tabela_pcp;
        IF v_capacidade IS NULL OR v_produzido < v_capacidade THEN
            RETURN 0;
        END IF;
    END IF;
    UPDATE tavro_pcp.pallet
       SET situacao = 'C', data_encerramento = localtimestamp(0),
           peso = (SELECT coalesce(sum(peso), 0) FROM tavro_pcp.lote_entrada
                    WHERE id_pallet = p_id_pallet::bigint AND coalesce(cancelado, 0) = 0)
     WHERE id_pallet = p_id_pallet::bigint;
    RETURN 1;
END $$;

-- Reopens the previous pallet of the item in place of the open one, which must still be
-- open and empty (a box may have arrived from another terminal meanwhile): the open one
-- is excluded, the previous one open again. Both locked, in id order, after the item. A
-- previous pallet that holds its item's quantity is not reopened.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__reabre_pallet_anterior(p_id_pallet numeric, p_id_pallet_anterior numeric)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_atual    tavro_pcp.pallet%ROWTYPE;
    v_anterior tavro_pcp.pallet%ROWTYPE;
BEGIN
    PERFORM 1 FROM tavro_pcp.item_tabela_pcp i JOIN tavro_pcp.pallet p ON p.id_item_tabela_pcp = i.id_item_tabela_pcp
      WHERE p.id_pallet = p_id_pallet::bigint FOR UPDATE OF i;
    PERFORM 1 FROM tavro_pcp.pallet WHERE id_pallet IN (p_id_pallet::bigint, p_id_pallet_anterior::bigint)
      ORDER BY id_pallet FOR UPDATE;
    SELECT * INTO v_atual FROM tavro_pcp.pallet WHERE id_pallet = p_id_pallet::bigint;
    SELECT * INTO v_anterior FROM tavro_pcp.pallet WHERE id_pallet = p_id_pallet_anterior::bigint;
    IF v_atual.id_pallet IS NULL OR v_atual.situacao <> 'I'
       OR EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_pallet = v_atual.id_pallet) THEN
        RAISE EXCEPTION 'O Pallet % já recebeu caixas ou não está mais aberto: o Pallet % não pode ser reaberto!',
            p_id_pallet, p_id_pallet_anterior USING ERRCODE = 'TV001';
    END IF;
    IF v_anterior.id_pallet IS NULL OR v_anterior.situacao = 'E'
       OR v_anterior.id_item_tabela_pcp IS DISTINCT FROM v_atual.id_item_tabela_pcp THEN
        RAISE EXCEPTION 'O Pallet % não pode ser reaberto!', p_id_pallet_anterior USING ERRCODE = 'TV001';
    END IF;
    -- A pallet that holds its item's quantity would be concluded again at once, its label
    -- printed a second time and another pallet opened: it stays as it is.
    IF coalesce((SELECT nullif(i.quantidade_produzida_pallet, 0) FROM tavro_pcp.item_tabela_pcp i
                  WHERE i.id_item_tabela_pcp = v_anterior.id_item_tabela_pcp), 0) > 0
       AND coalesce(tavro_pcp.pkg_pallet__produzido_estacao(v_anterior.id_pallet), 0)
           >= (SELECT i.quantidade_produzida_pallet FROM tavro_pcp.item_tabela_pcp i
                WHERE i.id_item_tabela_pcp = v_anterior.id_item_tabela_pcp) THEN
        RAISE EXCEPTION 'O Pallet % está completo e não pode ser reaberto!', p_id_pallet_anterior USING ERRCODE = 'TV001';
    END IF;
    UPDATE tavro_pcp.pallet SET situacao = 'E' WHERE id_pallet = v_atual.id_pallet;
    UPDATE tavro_pcp.pallet SET situacao = 'I', data_encerramento = NULL WHERE id_pallet = v_anterior.id_pallet;
END $$;

-- A concluded station pallet that lost a box (its label did not print, or it was
-- reversed) is open again when it no longer holds its item's quantity and no newer
-- pallet of the item (of its terminal when the item keeps pallets apart) has anything on
-- it: an open one that is still empty is excluded in its place, as reopening the previous
-- pallet by hand does, so that the item keeps one open pallet. Otherwise it stays
-- concluded (its label is printed again by the caller). The item is locked, then the
-- pallet and the newer ones in id order. Returns 1 when reopened, 0 otherwise.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__reabre_pallet_incompleto(p_id_pallet numeric) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    v_item       tavro_pcp.item_tabela_pcp%ROWTYPE;
    v_pallet     tavro_pcp.pallet%ROWTYPE;
    v_capacidade numeric;
BEGIN
    SELECT i.* INTO v_item FROM tavro_pcp.item_tabela_pcp i
      JOIN tavro_pcp.pallet p ON p.id_item_tabela_pcp = i.id_item_tabela_pcp
     WHERE p.id_pallet = p_id_pallet::bigint FOR UPDATE OF i;
    IF NOT FOUND THEN
        RETURN 0; -- not a station's pallet
    END IF;
    SELECT * INTO v_pallet FROM tavro_pcp.pallet WHERE id_pallet = p_id_pallet::bigint;
    -- This pallet and the newer ones (the caller may hold this one's lock already: it is
    -- the first in id order).
    PERFORM 1 FROM tavro_pcp.pallet p
      WHERE p.id_item_tabela_pcp = v_item.id_item_tabela_pcp AND p.situacao <> 'E'
        AND p.id_pallet >= v_pallet.id_pallet
      ORDER BY p.id_pallet FOR UPDATE;
    SELECT * INTO v_pallet FROM tavro_pcp.pallet WHERE id_pallet = p_id_pallet::bigint;
    IF v_pallet.situacao <> 'C' OR v_pallet.origem <> 'P' THEN
        RETURN 0;
    END IF;
    v_capacidade := nullif(v_item.quantidade_produzida_pallet, 0);
    IF v_capacidade IS NULL
       OR coalesce(tavro_pcp.pkg_pallet__produzido_estacao(v_pallet.id_pallet), 0) >= v_capacidade THEN
        RETURN 0; -- still full (or concluded by hand with no quantity to reach)
    END IF;
    IF EXISTS (SELECT 1 FROM tavro_pcp.pallet p
                WHERE p.id_item_tabela_pcp = v_item.id_item_tabela_pcp AND p.id_pallet <> v_pallet.id_pallet
                  AND p.situacao <> 'E' AND p.origem = 'P'
                  AND (v_item.pallet_distinto <> 1 OR p.nome_terminal = v_pallet.nome_terminal)
                  AND ((p.id_pallet > v_pallet.id_pallet
                        AND (p.situacao <> 'I' OR EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada l
                                                           WHERE l.id_pallet = p.id_pallet)))
                       OR (p.id_pallet < v_pallet.id_pallet AND p.situacao = 'I'))) THEN
        RETURN 0; -- a newer pallet has boxes (or an older one is open): this one keeps its label
    END IF;
    UPDATE tavro_pcp.pallet p SET situacao = 'E'
     WHERE p.id_item_tabela_pcp = v_item.id_item_tabela_pcp AND p.id_pallet > v_pallet.id_pallet
       AND p.situacao = 'I' AND p.origem = 'P'
       AND (v_item.pallet_distinto <> 1 OR p.nome_terminal = v_pallet.nome_terminal);
    UPDATE tavro_pcp.pallet SET situacao = 'I', data_encerramento = NULL WHERE id_pallet = v_pallet.id_pallet;
    RETURN 1;
END $$;

-- The box that concluded the pallet was undone (its label did not print): the pallet is
-- open again as above. Returns 1 when reopened, 0 when it stays concluded (its label is
-- still due).
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_pallet__reabre_pallet_desfeito(p_id_pallet numeric) RETURNS integer
LANGUAGE sql AS $$
    SELECT tavro_pcp.pkg_pallet__reabre_pallet_incompleto(p_id_pallet)
$$;
