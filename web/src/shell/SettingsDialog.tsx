import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Check, ChevronDown, Loader2 } from "lucide-react";
import { useAuthStore } from "../account/authStore";
import { useDictionary, useLoadingInterfaceLocale } from "../i18n";
import { localeDisplayNames, supportedLocales } from "../i18n/locales";
import { profileCommands } from "../profile/profileCommands";
import { useProfileStore } from "../profile/profileStore";
import { Button } from "../ui/Button";
import { Avatar } from "../ui/Avatar";
import { placeholderEmail } from "./AccountMenu";
import { useSettingsDialogStore } from "./frameStores";
import { Modal } from "../ui/Modal";
import { useEscapeLayer } from "../ui/escapeLayers";
import { setAppLanguage } from "../account/setAppLanguage";
import { assetUrl } from "../base/assetUrl";
import { openSupportMail, pickImageFile } from "../base/supportMail";
import styles from "./SettingsDialog.module.css";

export function SettingsDialog() {
  const isOpen = useSettingsDialogStore((s) => s.isOpen);
  const close = useSettingsDialogStore((s) => s.close);
  const t = useDictionary();
  if (!isOpen) return null;
  return (
    <Modal
      title={t.settings.title}
      closeLabel={t.settings.close}
      onClose={close}
      panelClassName={styles.panel}
    >
      <div className={styles.body}>
        <ProfileSection />
        <PreferencesSection />
        <SupportSection />
      </div>
    </Modal>
  );
}

function ProfileSection() {
  const t = useDictionary();
  const firstName = useProfileStore((s) => s.firstName);
  const lastName = useProfileStore((s) => s.lastName);
  const avatarUrl = useProfileStore((s) => s.avatarUrl);
  const email = useAuthStore((s) => s.user?.email);
  const [first, setFirst] = useState(firstName);
  const [last, setLast] = useState(lastName);
  const [busy, setBusy] = useState(false);
  const [photoError, setPhotoError] = useState(false);

  useEffect(() => setFirst(firstName), [firstName]);
  useEffect(() => setLast(lastName), [lastName]);

  const commitNames = () => {
    const nextFirst = first.trim();
    const nextLast = last.trim();
    if (nextFirst !== "" && nextLast !== "" && (nextFirst !== firstName || nextLast !== lastName)) {
      useProfileStore.getState().setName(nextFirst, nextLast);
      return;
    }
    setFirst(firstName);
    setLast(lastName);
  };
  const blurOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
  };

  const changePhoto = async () => {
    let path: string | null;
    try {
      path = await pickImageFile();
    } catch {
      path = null;
    }
    if (!path) return;
    setPhotoError(false);
    setBusy(true);
    try {
      const stored = await profileCommands.saveProfileAvatar(path);
      useProfileStore.getState().setAvatar(stored, assetUrl(stored, Date.now()));
    } catch {
      setPhotoError(true);
    }
    setBusy(false);
  };

  return (
    <section className={styles.section}>
      <h3 className={styles.sectionTitle}>{t.settings.sectionProfile}</h3>
      <div className={styles.photoRow}>
        <Avatar name={`${firstName} ${lastName}`.trim()} imageUrl={avatarUrl} size={56} />
        <div className={styles.photoControls}>
          <Button size="sm" disabled={busy} onClick={() => void changePhoto()}>
            {busy ? "…" : avatarUrl ? t.settings.changePhoto : t.settings.uploadPhoto}
          </Button>
          {photoError && <p className={styles.error}>{t.settings.photoUpdateError}</p>}
        </div>
      </div>
      <div className={styles.nameRow}>
        <label className={styles.field}>
          <span className={styles.label}>{t.settings.firstName}</span>
          <input
            className={styles.input}
            value={first}
            onChange={(e) => setFirst(e.target.value)}
            onBlur={commitNames}
            onKeyDown={blurOnEnter}
          />
        </label>
        <label className={styles.field}>
          <span className={styles.label}>{t.settings.lastName}</span>
          <input
            className={styles.input}
            value={last}
            onChange={(e) => setLast(e.target.value)}
            onBlur={commitNames}
            onKeyDown={blurOnEnter}
          />
        </label>
      </div>
      <div className={styles.field}>
        <span className={styles.label}>{t.settings.email}</span>
        <span className={styles.plain}>{email ?? placeholderEmail}</span>
      </div>
    </section>
  );
}

function PreferencesSection() {
  const t = useDictionary();
  const language = useProfileStore((s) => s.language);
  // The first switch to a language fetches its texts; the button shows that it is on its way.
  const loading = useLoadingInterfaceLocale();
  const menuRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);

  // The list lies over the dialog: Escape closes the list alone.
  useEscapeLayer(open, () => setOpen(false));
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  return (
    <section className={styles.section}>
      <h3 className={styles.sectionTitle}>{t.settings.sectionPreferences}</h3>
      <div className={styles.row}>
        <span>{t.settings.language}</span>
        <div ref={menuRef} className={styles.languageMenu}>
          <button
            type="button"
            className={styles.languageButton}
            aria-haspopup="listbox"
            aria-expanded={open}
            aria-busy={loading !== null}
            onClick={() => setOpen(!open)}
          >
            {localeDisplayNames[language]}
            {loading !== null ? (
              <Loader2 size={14} className={styles.spinner} data-testid="language-loading" />
            ) : (
              <ChevronDown size={14} />
            )}
          </button>
          {open && (
            <ul role="listbox" aria-label={t.settings.language} className={styles.languageList}>
              {supportedLocales.map((locale) => (
                <li
                  key={locale}
                  role="option"
                  aria-selected={locale === language}
                  className={styles.languageOption}
                  onClick={() => {
                    setAppLanguage(locale);
                    setOpen(false);
                  }}
                >
                  {localeDisplayNames[locale]}
                  {locale === language && <Check size={14} className={styles.check} />}
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
    </section>
  );
}

function SupportSection() {
  const t = useDictionary();
  const [failed, setFailed] = useState(false);
  const contact = async () => {
    setFailed(false);
    try {
      await openSupportMail();
    } catch {
      setFailed(true);
    }
  };
  return (
    <section className={styles.section}>
      <h3 className={styles.sectionTitle}>{t.settings.sectionSupport}</h3>
      <div className={styles.row}>
        <div>
          <div>{t.settings.teamSupport}</div>
          <div className={styles.hint}>{t.settings.contactTeamSupportHint}</div>
        </div>
        <Button size="sm" onClick={() => void contact()}>
          {t.settings.contactTeamSupport}
        </Button>
      </div>
      {failed && <p className={styles.error}>{t.tacto.contactError}</p>}
    </section>
  );
}
