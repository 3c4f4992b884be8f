import { Check } from "lucide-react";
import { useLayoutEffect, useState } from "react";
import { pushPickedLanguage } from "../account/backendClient";
import logoUrl from "../assets/quorvane-logo.svg";
import { useDictionary } from "../i18n";
import { supportedLocales, localeDisplayNames } from "../i18n/locales";
import { useProfileStore } from "../profile/profileStore";
import { Button } from "../ui/Button";
import { dragRegionProps } from "../base/dragRegion";
import { useAppUpdateStore } from "../update/appUpdateStore";
import { showSplash, splashFadeStart } from "./splashFade";
import styles from "./screens.module.css";

// The look lives in index.html, shared with the document's own splash that this one replaces.
export function SplashScreen() {
  const [fade] = useState(() => {
    const now = performance.now();
    const start = splashFadeStart(now);
    return { start, delayMs: start - now };
  });
  useLayoutEffect(() => showSplash(fade.start), [fade]);
  return (
    <div
      className="quorvane-splash"
      style={{ animationDelay: `${fade.delayMs}ms` }}
      data-testid="splash-screen"
      {...dragRegionProps}
    >
      <img src={logoUrl} alt="Quorvane" />
      <div>Tessaly</div>
    </div>
  );
}

export function ForceUpdateScreen() {
  const t = useDictionary();
  const status = useAppUpdateStore((s) => s.status);
  const installUpdate = useAppUpdateStore((s) => s.installUpdate);
  const busy = status.kind === "installing" || status.kind === "restarting";
  return (
    <div className={styles.fullWindow} {...dragRegionProps}>
      <div className={styles.card} style={{ width: 340 }}>
        <img src={logoUrl} alt="Quorvane" className={styles.cardLogo} />
        <div className={styles.edition}>Tessaly</div>
        <h1 className={styles.title}>{t.forceUpdate.title}</h1>
        <p className={styles.body}>{t.forceUpdate.body}</p>
        <Button
          variant="primary"
          className={styles.fullWidth}
          disabled={busy}
          onClick={() => void installUpdate()}
        >
          {busy ? t.update.installing : t.update.updateNow}
        </Button>
        {status.kind === "failed" && <p className={styles.error}>{t.update.installFailed}</p>}
        {status.kind === "failed" && status.message && (
          <p className={styles.body}>{status.message}</p>
        )}
      </div>
    </div>
  );
}

export function LanguageSelectScreen() {
  const language = useProfileStore((s) => s.language);
  const completeSelection = useProfileStore((s) => s.completeLanguageSelection);
  const completeLanguageSelection = (locale: (typeof supportedLocales)[number]) => {
    completeSelection(locale);
    pushPickedLanguage();
  };
  return (
    <div className={styles.fullWindow} data-testid="language-screen" {...dragRegionProps}>
      <div className={styles.card} style={{ width: 320 }}>
        <img src={logoUrl} alt="Quorvane" className={styles.cardLogo} />
        <div className={styles.edition}>Tessaly</div>
        <h1 className={styles.title}>Select language</h1>
        <ul role="listbox" aria-label="Select language" className={styles.languageList}>
          {supportedLocales.map((locale) => (
            <li
              key={locale}
              role="option"
              tabIndex={0}
              data-locale={locale}
              aria-selected={locale === language}
              className={styles.languageOption}
              onClick={() => completeLanguageSelection(locale)}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  completeLanguageSelection(locale);
                }
              }}
            >
              <span>{localeDisplayNames[locale]}</span>
              {locale === language && <Check size={14} />}
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
