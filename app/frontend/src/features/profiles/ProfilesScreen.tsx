import { useEffect, useRef, useState, type ReactNode } from "react";

import "./profiles.css";

import { commands } from "../../api/client";
import type { ConnectionReport, Requirements, StoredProfile } from "../../api/types";
import { useAsyncAction } from "../../state/asyncAction";
import { ConnectionReportCard } from "./ConnectionReportCard";
import { Brand } from "../../ui/Mark";
import { ProfileFormFields } from "./ProfileFormFields";
import {
  editForm,
  formFromProfile,
  isUsable,
  NEW_FORM,
  progressStep,
  secondButton,
  shortUrl,
  type ProfileForm,
} from "./profileForm";
import { RequirementsCard } from "./RequirementsCard";

interface Props {
  /** The application's version, once known. */
  appVersion: string | null;
  onOpen: (profileId: string) => void;
}

const STEPS = ["Module", "Client API", "Vérification", "Première synchro"];

export function ProfilesScreen({ appVersion, onOpen }: Props) {
  const [profiles, setProfiles] = useState<StoredProfile[] | null>(null);
  const [requirements, setRequirements] = useState<Requirements | null>(null);
  const [form, setForm] = useState<ProfileForm>(NEW_FORM);
  const [report, setReport] = useState<ConnectionReport | null>(null);
  const [saved, setSaved] = useState(false);
  const [protectionOpen, setProtectionOpen] = useState(false);
  const [storedHttpUser, setStoredHttpUser] = useState(false);
  // Bumped by every change of the form: a test answer for an older form
  // would vouch for values that are no longer on screen.
  const revision = useRef(0);

  const load = useAsyncAction(() =>
    Promise.all([commands.listProfiles().then(setProfiles), commands.requirements().then(setRequirements)]),
  );
  const test = useAsyncAction(async () => {
    const asked = revision.current;
    const answer = await commands.testConnection(form);
    if (asked === revision.current) setReport(answer);
  });
  const save = useAsyncAction(async () => {
    const asked = revision.current;
    const stored = await commands.saveProfile(form);
    void load.run();
    // Edited meanwhile: the screen keeps the newer values, unsaved.
    if (asked !== revision.current) return;
    fill(formFromProfile(stored));
    setSaved(true);
  });

  const runLoad = load.run;
  useEffect(() => {
    void runLoad();
    // Loaded once per showing of the screen; `load.run` keeps its identity.
  }, [runLoad]);

  function fill(next: ProfileForm) {
    revision.current += 1;
    setForm(next);
    setProtectionOpen(next.httpUser !== "");
    setStoredHttpUser(next.httpUser !== "");
    setReport(null);
    setSaved(false);
    test.clearError();
    save.clearError();
  }

  function change(edit: Partial<ProfileForm>) {
    revision.current += 1;
    setForm((current) => editForm(current, edit));
    setReport(null);
    setSaved(false);
  }

  const step = progressStep(saved, report !== null);
  const second = secondButton(form, saved, report !== null);
  const error = test.error ?? save.error;

  return (
    <div className="login">
      <aside className="login-side">
        <div className="side-head">
          <Brand />
          <h2>Choisir une boutique</h2>
          <p className="small">L'app s'ouvre sur les données locales ; la synchro delta tourne en fond.</p>
        </div>
        {profiles !== null && (
          <ul className="profiles" data-testid="profiles">
            {profiles.map((profile) => (
              <li key={profile.id}>
                <button
                  type="button"
                  className={`prof${form.id === profile.id ? " on" : ""}`}
                  onClick={() => fill(formFromProfile(profile))}
                >
                  <span className="dot" aria-hidden="true" />
                  <span className="prof-text">
                    <span>
                      <span className="prof-name">{profile.name}</span>{" "}
                      <span className="tag">{profile.kind === "webservice" ? "Webservice" : "Admin API"}</span>
                    </span>
                    <span className="prof-url mono">{shortUrl(profile.url)}</span>
                  </span>
                  <span className="arrow" aria-hidden="true">
                    →
                  </span>
                </button>
              </li>
            ))}
            {profiles.length === 0 && !load.running && <li className="side-note">Aucune boutique enregistrée.</li>}
          </ul>
        )}
        <div className="profiles" style={{ marginTop: 4 }}>
          <button
            type="button"
            className={`prof add${form.id === null ? " on" : ""}`}
            onClick={() => fill({ ...NEW_FORM })}
          >
            + Ajouter une boutique
          </button>
        </div>
        {load.error && (
          <div className="side-error" role="alert" data-testid="profiles-error">
            {load.error}
          </div>
        )}
        <div className="side-foot small">v{appVersion ?? "…"} · secrets dans le trousseau OS</div>
      </aside>

      <main className="login-main">
        {/* The form scrolls on its own; the outcome and the buttons stay in view under it. */}
        <div className="login-scroll" data-testid="login-scroll">
          <div className="stepper" data-testid="stepper">
            {STEPS.map((label, index) => {
              const number = index + 1;
              const state = number < step ? "done" : number === step ? "on" : "";
              return (
                <span key={label} className={state}>
                  <span className="n">{number < step ? "✓" : number}</span>
                  {label}
                </span>
              );
            })}
          </div>

          <h2>{form.id === null ? "Ajouter une boutique" : form.name}</h2>
          <p className="muted">{instruction(form.kind)}</p>

          <form
            onSubmit={(event) => {
              event.preventDefault();
              void test.run();
            }}
          >
            <ProfileFormFields
              form={form}
              onChange={change}
              protectionOpen={protectionOpen}
              onProtectionToggle={setProtectionOpen}
              storedHttpUser={storedHttpUser}
            />
          </form>

          <div className="cards" style={{ marginTop: 20 }}>
            <RequirementsCard kind={form.kind} requirements={requirements} />
            <ConnectionReportCard report={test.slow ? null : report} testing={test.slow} />
          </div>
        </div>

        <div className="login-foot">
          {error && (
            <div className="alert err" role="alert" data-testid="form-error">
              {error}
            </div>
          )}
          {saved && (
            <div className="alert ok" data-testid="saved">
              Profil enregistré. Le secret est dans le trousseau.
            </div>
          )}

          <div className="actions">
            <button type="button" className="btn" disabled={test.running} onClick={() => void test.run()}>
              Tester la connexion
            </button>
            {second === "open" ? (
              <button type="button" className="btn pri" onClick={() => form.id !== null && onOpen(form.id)}>
                Ouvrir la boutique →
              </button>
            ) : (
              <button
                type="button"
                className="btn pri"
                disabled={report === null || !isUsable(report) || save.running}
                onClick={() => void save.run()}
              >
                Enregistrer le profil
              </button>
            )}
          </div>
        </div>
      </main>
    </div>
  );
}

function instruction(kind: ProfileForm["kind"]): ReactNode {
  if (kind === "webservice") {
    return (
      <>
        Dans le BO PrestaShop : <b>Paramètres avancés › Webservice</b>, activez le Webservice, puis ajoutez une clé avec
        les permissions ci-dessous et collez-la ici. En <b>PrestaShop 1.6</b>, les ressources tavo_* n'apparaissent pas
        dans le BO : donnez simplement à la clé les droits sur <b>Produits</b> (GET pour lire, PUT pour écrire).
      </>
    );
  }
  return (
    <>
      Dans le BO PrestaShop : <b>Paramètres avancés › Admin API</b>, créez un <b>client OAuth2</b> avec les scopes
      ci-dessous, puis collez son Client ID et son Client secret.
    </>
  );
}
