import "./journal.css";

import { Fragment, useCallback, useEffect, useRef, useState } from "react";

import { commands } from "../../api/client";
import type { ActionRow, JournalLine } from "../../api/types";
import { errorText } from "../../errors";
import { formatDateTime, formatInteger } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import {
  filterActions,
  followUpMessage,
  followUps,
  forceConfirmation,
  type ActionFilter,
  type FollowUpKind,
} from "./followUps";
import { JournalDetail, type DetailState } from "./JournalDetail";
import type { LineFilter } from "./lineDisplay";

interface Props {
  /** Runs after a follow-up wrote to the shop: the catalogue fetches its rows again. */
  onChanged: () => void;
}

const NO_DETAIL: DetailState = { lines: null, error: null };

/** Every operation applied to the open shop, newest first, with its lines and follow-ups. */
export function JournalScreen({ onChanged }: Props) {
  const [actions, setActions] = useState<ActionRow[]>([]);
  const [filter, setFilter] = useState<ActionFilter>("all");
  const [expanded, setExpanded] = useState<ActionRow | null>(null);
  const [detail, setDetail] = useState<DetailState>(NO_DETAIL);
  const [lineFilter, setLineFilter] = useState<LineFilter>("all");
  const [confirming, setConfirming] = useState<number | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  // Only the answer of the latest detail asked may fill the table.
  const detailRound = useRef(0);

  const list = useAsyncAction(async () => setActions(await commands.journalList()));
  const followUp = useAsyncAction(async (kind: FollowUpKind, action: ActionRow) => {
    const plan =
      kind === "undo"
        ? await commands.undoPreview(action.id)
        : await commands.journalRetryPreview(action.id, kind === "force");
    return commands.bulkApply(plan.planId);
  });
  const exporter = useAsyncAction((action: ActionRow) => commands.journalExport(action.id, action.kind));

  const loadDetail = useCallback(async (action: ActionRow) => {
    const round = ++detailRound.current;
    setDetail(NO_DETAIL);
    try {
      const lines: JournalLine[] = await commands.journalDetail(action.id, action.kind);
      if (round === detailRound.current) setDetail({ lines, error: null });
    } catch (failure) {
      if (round === detailRound.current) setDetail({ lines: null, error: errorText(failure) });
    }
  }, []);

  // `list.run` keeps its identity: listed once per showing.
  const runList = list.run;
  useEffect(() => {
    void runList();
  }, [runList]);

  function toggle(action: ActionRow) {
    if (expanded?.id === action.id) {
      detailRound.current += 1;
      setExpanded(null);
      return;
    }
    setExpanded(action);
    setLineFilter("all");
    void loadDetail(action);
  }

  async function runFollowUp(kind: FollowUpKind, action: ActionRow) {
    setMessage(null);
    setConfirming(null);
    const result = await followUp.run(kind, action);
    if (!result) return;
    setMessage(followUpMessage(kind, result.report));
    onChanged();
    await list.run();
    // The lines of the open detail changed status with the follow-up.
    if (expanded) void loadDetail(expanded);
  }

  async function runExport(action: ActionRow) {
    const path = await exporter.run(action);
    if (path !== undefined) setMessage(`Export : ${path}`);
  }

  const shown = filterActions(actions, filter);
  const error = list.error ?? followUp.error ?? exporter.error;

  return (
    <div className="journal">
      <div className="journal-bar">
        <div className="seg-mini" role="group" aria-label="Actions affichées">
          {(
            [
              ["all", "Toutes"],
              ["problems", "Avec erreurs ou conflits"],
            ] as const
          ).map(([value, label]) => (
            <button
              key={value}
              type="button"
              className={filter === value ? "on" : ""}
              aria-pressed={filter === value}
              onClick={() => setFilter(value)}
            >
              {label}
            </button>
          ))}
        </div>
        <span className="grow" />
        <button type="button" className="btn sm" disabled={list.running} onClick={() => void list.run()}>
          Actualiser
        </button>
      </div>
      {error && (
        <div className="alert err" role="alert" data-testid="journal-error">
          {error}
        </div>
      )}
      {message && (
        <div className="alert ok" role="status" data-testid="journal-message">
          {message}
        </div>
      )}
      <div className="table-scroll">
        <table className="t" data-testid="journal-actions">
          <thead>
            <tr>
              <th>Date</th>
              <th>Action</th>
              <th>Résultat</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {shown.map((action) => {
              const open = expanded?.id === action.id;
              const offer = followUps(action);
              return (
                <Fragment key={action.id}>
                  <tr
                    className={`jaction${open ? " sel" : ""}`}
                    title="Détail ligne par ligne"
                    aria-expanded={open}
                    tabIndex={0}
                    onClick={() => toggle(action)}
                    onKeyDown={(event) => {
                      if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
                        event.preventDefault();
                        toggle(action);
                      }
                    }}
                  >
                    <td className="nowrap">{formatDateTime(action.startedAt)}</td>
                    <td>
                      <span className="muted" aria-hidden="true">
                        {open ? "▾" : "▸"}
                      </span>{" "}
                      <b>{action.label}</b>{" "}
                      {action.undoneBy !== null && <span className="badge b-mute">Annulée (#{action.undoneBy})</span>}
                    </td>
                    <td className="nowrap">
                      <span className="badge b-ok">{formatInteger(action.ok)} OK</span>
                      {action.conflicts > 0 && (
                        <span className="badge b-warn">{formatInteger(action.conflicts)} conflits</span>
                      )}
                      {action.errors > 0 && <span className="badge b-err">{formatInteger(action.errors)} erreurs</span>}
                      {action.status === "stopped" && (
                        <span className="badge b-mute" title={action.message ?? undefined}>
                          Interrompue
                        </span>
                      )}
                    </td>
                    <td className="jfollow" onClick={(event) => event.stopPropagation()}>
                      {offer.retry && (
                        <button
                          type="button"
                          className="btn sm"
                          disabled={followUp.running}
                          onClick={() => void runFollowUp("retry", action)}
                        >
                          Relancer les erreurs
                        </button>
                      )}
                      {offer.force &&
                        (confirming === action.id ? (
                          <>
                            <button
                              type="button"
                              className="btn sm pri danger"
                              disabled={followUp.running}
                              onClick={() => void runFollowUp("force", action)}
                            >
                              {forceConfirmation(action.conflicts)}
                            </button>
                            <button type="button" className="btn sm ghost" onClick={() => setConfirming(null)}>
                              Non
                            </button>
                          </>
                        ) : (
                          <button
                            type="button"
                            className="btn sm"
                            disabled={followUp.running}
                            title="Écrit la valeur de l'action même si elle a été modifiée entre-temps"
                            onClick={() => setConfirming(action.id)}
                          >
                            Forcer les conflits…
                          </button>
                        ))}
                      {offer.undo && (
                        <button
                          type="button"
                          className="btn sm"
                          disabled={followUp.running}
                          onClick={() => void runFollowUp("undo", action)}
                        >
                          Annuler l'action
                        </button>
                      )}
                    </td>
                  </tr>
                  {open && (
                    <tr className="jdetail-row">
                      <td colSpan={4}>
                        <JournalDetail
                          detail={detail}
                          filter={lineFilter}
                          onFilter={setLineFilter}
                          exporting={exporter.running}
                          onExport={() => void runExport(action)}
                        />
                      </td>
                    </tr>
                  )}
                </Fragment>
              );
            })}
          </tbody>
        </table>
        {shown.length === 0 && !list.running && <div className="empty">Aucune action pour l'instant.</div>}
      </div>
    </div>
  );
}
