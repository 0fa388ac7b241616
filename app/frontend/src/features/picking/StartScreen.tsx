import { useEffect, useMemo, useState } from "react";

import { commands } from "../../api/client";
import type { OrderLine, OrdersList } from "../../api/types";
import { errorText } from "../../errors";
import { formatCustomerShortName, formatHourMinute, formatShortDateTime, plural } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { LockIcon } from "../../ui/LockIcon";
import { StateDot } from "../orders/StateChip";
import { lockedElsewhere } from "../orders/rules";
import type { Session } from "./PickingScreen";
import {
  aisleOf,
  candidates,
  initialStates,
  isAvailable,
  isIncomplete,
  linesByOrder,
  lockedNotice,
  parseLimit,
  zoneOf,
} from "./rules";

interface Props {
  prepareStateId: number | null;
  onStart: (session: Session) => void;
  onExit: () => void;
}

export function StartScreen({ prepareStateId, onStart, onExit }: Props) {
  const [list, setList] = useState<OrdersList | null>(null);
  const [readAt, setReadAt] = useState<number | null>(null);
  const [chosen, setChosen] = useState<number[]>([]);
  const [limitText, setLimitText] = useState("12");
  const [oldestFirst, setOldestFirst] = useState(true);
  const [exclude, setExclude] = useState(false);
  const [lines, setLines] = useState<OrderLine[]>([]);
  const [linesError, setLinesError] = useState<string | null>(null);
  const [ticked, setTicked] = useState<Set<number>>(new Set());
  const [refused, setRefused] = useState<Array<[number, string]>>([]);
  const load = useAsyncAction(async () => {
    const loaded = await commands.ordersListLive();
    setList(loaded);
    setReadAt(Date.now());
    setChosen(initialStates(loaded.states, prepareStateId));
  });
  const { run: runLoad } = load;
  useEffect(() => {
    void runLoad();
  }, [runLoad]);

  const station = list?.station ?? "";
  const limit = parseLimit(limitText);
  const proposed = useMemo(
    () => (list ? candidates(list.items, chosen, limit, oldestFirst, station) : []),
    [list, chosen, limit, oldestFirst, station],
  );
  const idsKey = proposed.map((order) => order.id).join(",");
  const grouped = useMemo(() => linesByOrder(lines), [lines]);

  useEffect(() => {
    let live = true;
    setLines([]);
    setLinesError(null);
    if (idsKey === "") return;
    commands.orderLines(idsKey.split(",").map(Number)).then(
      (answer) => live && setLines(answer),
      (failure) => live && setLinesError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [idsKey]);

  const available = proposed.filter((order) => isAvailable(order, station, exclude, grouped));
  const availableKey = available.map((order) => order.id).join(",");
  useEffect(() => {
    setTicked(new Set(availableKey === "" ? [] : availableKey.split(",").map(Number).slice(0, limit)));
  }, [availableKey, limit]);

  const lock = useAsyncAction(async () => {
    const ids = available.filter((order) => ticked.has(order.id)).map((order) => order.id);
    const result = await commands.ordersLock(ids, "take");
    setRefused(result.refused);
    if (result.taken.length > 0 && list) {
      const taken = new Set(result.taken);
      onStart({
        orders: list.items.filter((order) => taken.has(order.id)),
        lines: lines.filter((line) => taken.has(line.orderId)),
        list,
      });
    }
  });

  const tickedOrders = available.filter((order) => ticked.has(order.id));
  const tickedLines = tickedOrders.flatMap((order) => grouped.get(order.id) ?? []);
  const locations = [...new Set(tickedLines.map((line) => line.location).filter((loc) => loc !== ""))];
  const aisles = [...new Set(locations.map(aisleOf))].sort();
  const short = tickedLines.filter((line) => line.stock < 0);
  const shortOrders = new Set(short.map((line) => line.orderId)).size;
  const heldElsewhere = proposed.filter((order) => lockedElsewhere(order, station)).length;
  const states = list?.states ?? [];

  return (
    <div className="pick-start">
      <div className="pick-head">
        <button type="button" className="btn sm" onClick={onExit}>
          ← Commandes
        </button>
        <div className="grow">
          <div className="h1">Nouvelle session de picking</div>
          <div className="muted">
            {list && readAt !== null
              ? `${station === "" ? "Poste" : station} · commandes lues à ${formatHourMinute(readAt / 1000)}`
              : "Chargement…"}
          </div>
        </div>
      </div>
      {(load.error ?? linesError) && (
        <div className="alert err" role="alert">
          {load.error ?? linesError}
        </div>
      )}
      <div className="pick-cols">
        <div className="pick-options">
          <div className="lbl">Statuts à préparer</div>
          {states
            .filter((state) => !state.shipped && list!.items.some((order) => order.stateId === state.id))
            .map((state) => (
              <label key={state.id} className="check">
                <input
                  type="checkbox"
                  checked={chosen.includes(state.id)}
                  onChange={(event) =>
                    setChosen(event.target.checked ? [...chosen, state.id] : chosen.filter((id) => id !== state.id))
                  }
                />
                <StateDot color={state.color} />
                {state.name}{" "}
                <span className="muted">{list!.items.filter((order) => order.stateId === state.id).length}</span>
              </label>
            ))}
          <div className="lbl">Limiter</div>
          <label className="check">
            Au plus{" "}
            <input
              className="input-sm"
              type="number"
              aria-label="Nombre de commandes au plus"
              value={limitText}
              onChange={(event) => setLimitText(event.target.value)}
              onBlur={() => setLimitText(String(limit))}
            />{" "}
            commandes
          </label>
          <label className="check">
            <input type="checkbox" checked={oldestFirst} onChange={(event) => setOldestFirst(event.target.checked)} />
            Les plus anciennes d'abord
          </label>
          <label className="check">
            <input type="checkbox" checked={exclude} onChange={(event) => setExclude(event.target.checked)} />
            Exclure les commandes incomplètes (stock)
          </label>
          <div className="note small">
            Un verrou par commande empêche un autre préparateur de la prendre. Il expire après 2 h sans activité.
          </div>
        </div>
        <div className="pick-candidates">
          <div className="pick-bar">
            <span className="lbl grow">Commandes candidates</span>
            <button
              type="button"
              className="btn sm"
              onClick={() => setTicked(new Set(available.map((order) => order.id)))}
            >
              Tout cocher
            </button>
            <button type="button" className="btn sm" onClick={() => setTicked(new Set())}>
              Aucune
            </button>
          </div>
          {list && proposed.length === 0 && <div className="empty">Aucune commande à ce statut.</div>}
          <table className="t" data-testid="candidates">
            <tbody>
              {proposed.map((order) => {
                const free = isAvailable(order, station, exclude, grouped);
                const own = grouped.get(order.id) ?? [];
                const zones = [
                  ...new Set(
                    own
                      .map((line) => line.location)
                      .filter((loc) => loc !== "")
                      .map(zoneOf),
                  ),
                ].sort();
                const held = lockedElsewhere(order, station);
                return (
                  <tr key={order.id} className={free ? undefined : "off"}>
                    <td>
                      <input
                        type="checkbox"
                        aria-label={`Prendre ${order.reference}`}
                        disabled={!free}
                        checked={free && ticked.has(order.id)}
                        onChange={(event) => {
                          const next = new Set(ticked);
                          if (event.target.checked) next.add(order.id);
                          else next.delete(order.id);
                          setTicked(next);
                        }}
                      />
                    </td>
                    <td className="mono">{order.reference}</td>
                    <td>{formatCustomerShortName(order.firstname, order.lastname)}</td>
                    <td className="mono">{formatShortDateTime(order.date)}</td>
                    <td>
                      {`${order.items} article${plural(order.items)}`}
                      {zones.length > 0 && ` · ${zones.join(", ")}`}
                    </td>
                    <td>
                      {held ? (
                        <span className="badge b-warn">
                          <LockIcon /> Verrou · {order.lockedBy}
                        </span>
                      ) : isIncomplete(own) ? (
                        <span className="badge b-err">Stock insuffisant</span>
                      ) : (
                        <span className="badge b-ok">Prête</span>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        <div className="pick-summary" data-testid="pick-summary">
          <div className="lbl">Résumé</div>
          <div className="kv">
            <span>Commandes</span>
            <b>{tickedOrders.length}</b>
            <span>Articles à prendre</span>
            <b>{tickedLines.reduce((sum, line) => sum + line.quantity, 0)}</b>
            <span>Emplacements</span>
            <b>
              {locations.length}
              {aisles.length > 0 && <span className="muted"> allées {aisles.join(", ")}</span>}
            </b>
          </div>
          {shortOrders > 0 && (
            <div className="alert warn">
              {`${shortOrders} commande(s) avec un article en stock insuffisant (${short
                .slice(0, 2)
                .map((line) => line.reference)
                .join(", ")}).`}
            </div>
          )}
          {heldElsewhere > 0 && <div className="alert">{lockedNotice(heldElsewhere)}</div>}
          {refused.length > 0 && (
            <div className="alert warn">Prises entre-temps : {refused.map(([, text]) => text).join(" · ")}</div>
          )}
          {lock.error && (
            <div className="alert err" role="alert">
              {lock.error}
            </div>
          )}
          <button
            type="button"
            className="btn pri"
            disabled={tickedOrders.length === 0 || lock.running}
            onClick={() => void lock.run()}
          >
            {lock.running ? "Pose des verrous…" : "Poser les verrous et démarrer"}
          </button>
        </div>
      </div>
    </div>
  );
}
