/**
 * MembershipDialog: adds the chosen customers to groups and takes them out of
 * others, one three-state box per group; "Appliquer" plans and applies at once.
 *
 * Props: `customers` (the chosen rows), `groups`, `onClose`, `onApplied`.
 */

import { useEffect, useRef, useState } from "react";

import { commands } from "../../api/client";
import type { CustomerRow, NamedRef } from "../../api/types";
import { errorText } from "../../errors";
import { ProgressView, ResultFooter, ResultView } from "../apply/ApplyFlow";
import { useApplyFlow } from "../apply/hooks";
import {
  boxState,
  changesFooter,
  membershipChanges,
  membershipLine,
  membershipRequest,
  membershipTitle,
  nextMembership,
  tallyGroup,
  type Membership,
} from "./rules";

interface Props {
  customers: CustomerRow[];
  groups: NamedRef[];
  onClose: () => void;
  onApplied: () => void;
}

export function MembershipDialog({ customers, groups, onClose, onApplied }: Props) {
  const flow = useApplyFlow(onApplied);
  const [choices, setChoices] = useState<Map<number, Membership>>(new Map());
  const [planning, setPlanning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const tallies = new Map(groups.map((group) => [group.id, tallyGroup(customers, group.id)]));
  const choiceOf = (id: number) => choices.get(id) ?? "unchanged";
  const count = groups.reduce((sum, group) => sum + membershipChanges(choiceOf(group.id), tallies.get(group.id)!), 0);
  const stage = flow.stage;

  async function apply() {
    setPlanning(true);
    setError(null);
    try {
      const { add, remove } = membershipRequest(new Map(groups.map((group) => [group.id, choiceOf(group.id)])));
      const plan = await commands.customersGroupsPreview(
        customers.map((row) => row.id),
        add,
        remove,
      );
      await flow.run(plan.planId);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setPlanning(false);
    }
  }

  return (
    <div className="veil">
      <div className="dlg small" role="dialog" aria-modal="true" aria-label="Groupes" data-stage={stage.kind}>
        <div className="dlg-head">
          <div className="grow">
            <div className="title">{membershipTitle(customers.length)}</div>
            <div className="muted">Cochez pour ajouter, décochez pour retirer</div>
          </div>
          <button
            type="button"
            className="btn ghost sm"
            aria-label="Fermer"
            disabled={stage.kind === "running"}
            onClick={onClose}
          >
            ✕
          </button>
        </div>
        {stage.kind === "edit" && (
          <>
            <div className="membership" data-testid="membership">
              {(error ?? flow.error) && (
                <div className="alert err" role="alert">
                  {error ?? flow.error}
                </div>
              )}
              {groups.map((group) => {
                const tally = tallies.get(group.id)!;
                const choice = choiceOf(group.id);
                return (
                  <MembershipBox
                    key={group.id}
                    name={group.name}
                    state={boxState(choice, tally)}
                    struck={choice === "remove"}
                    line={membershipLine(choice, tally)}
                    onClick={() => setChoices(new Map(choices).set(group.id, nextMembership(choice, tally)))}
                  />
                );
              })}
            </div>
            <div className="dlg-foot">
              <div className="grow muted small" data-testid="membership-count">
                {changesFooter(count)}
              </div>
              <button type="button" className="btn" onClick={onClose}>
                Annuler
              </button>
              <button
                type="button"
                className="btn pri"
                data-testid="apply"
                disabled={count === 0 || planning || flow.busy}
                onClick={() => void apply()}
              >
                Appliquer
              </button>
            </div>
          </>
        )}
        {stage.kind === "running" && <ProgressView progress={flow.progress} onStop={flow.stop} />}
        {stage.kind === "done" && (
          <>
            <ResultView result={stage.result} error={flow.error} />
            <ResultFooter
              result={stage.result}
              undoable
              busy={flow.busy}
              onUndo={() => void flow.undo(stage.result.actionId)}
              onClose={onClose}
            />
          </>
        )}
      </div>
    </div>
  );
}

function MembershipBox(props: {
  name: string;
  state: "on" | "off" | "mixed";
  struck: boolean;
  line: string;
  onClick: () => void;
}) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = props.state === "mixed";
  });
  return (
    <label className="check membership-line">
      <input
        ref={box}
        type="checkbox"
        aria-label={props.name}
        checked={props.state === "on"}
        onChange={props.onClick}
      />
      <span className={props.struck ? "struck" : undefined}>{props.name}</span>
      <span className="muted small">{props.line}</span>
    </label>
  );
}
