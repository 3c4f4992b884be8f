import { useEffect, useRef, useState } from "react";
import { ChevronDown, LogOut, RefreshCw, User } from "lucide-react";
import { useAuthStore } from "../account/authStore";
import { useDictionary } from "../i18n";
import { useProfileStore } from "../profile/profileStore";
import { Divider } from "../ui/bits";
import { useEscapeLayer } from "../ui/escapeLayers";
import { joinClassNames } from "../ui/joinClassNames";
import { Avatar } from "../ui/Avatar";
import { useSettingsDialogStore } from "./frameStores";
import { signOut } from "./signOut";
import { guardedInstall, type InstallBlock } from "../update/installGuard";
import { isUpdateAvailable, useAppUpdateStore } from "../update/appUpdateStore";
import type { UpdateStatus } from "../update/updateStatus";
import { useUpdateDialogStore } from "../update/updateDialogStore";
import { availableVersion } from "../update/updateStatus";
import { formatVersionLabel } from "../update/versionLabel";
import { useAppVersion } from "../base/useAppVersion";
import styles from "./TopBar.module.css";

/** Shown where no one is signed in yet. */
export const placeholderEmail = "analyst@quorvane.local";

type Texts = ReturnType<typeof useDictionary>;

function statusText(status: UpdateStatus, t: Texts): string {
  switch (status.kind) {
    case "checking":
      return t.update.checking;
    case "failed":
      return t.update.checkFailed;
    case "unavailable":
      return t.update.checkUnavailable;
    case "installing":
      return t.update.installing;
    case "restarting":
      return t.update.restarting;
    case "upToDate":
    case "available":
      return t.update.upToDate;
  }
}

export function AccountMenu() {
  const t = useDictionary();
  const rootRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [block, setBlock] = useState<InstallBlock | null>(null);
  const showUpdateDialog = useUpdateDialogStore((s) => s.show);
  const firstName = useProfileStore((s) => s.firstName);
  const lastName = useProfileStore((s) => s.lastName);
  const profileAvatar = useProfileStore((s) => s.avatarUrl);
  const user = useAuthStore((s) => s.user);
  const updateStatus = useAppUpdateStore((s) => s.status);
  const openSettings = useSettingsDialogStore((s) => s.open);
  const version = useAppVersion();
  const fullName = `${firstName} ${lastName}`.trim();

  useEscapeLayer(open, () => setOpen(false));
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  const toggle = () => {
    setBlock(null);
    setOpen(!open);
  };

  // The same save guard as the update dialog: a restart never drops unsaved work.
  const installFromMenu = () => {
    const refused = guardedInstall();
    setBlock(refused);
    if (refused === null) setOpen(false);
  };

  const logOut = () => {
    setOpen(false);
    void signOut();
  };

  return (
    <div ref={rootRef} className={styles.accountRoot}>
      <button
        type="button"
        className={styles.accountTrigger}
        aria-label={t.profileMenu.accountMenuAria}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={toggle}
      >
        <span className={styles.avatarWrap}>
          <Avatar
            name={fullName}
            imageUrl={profileAvatar ?? user?.avatarUrl ?? undefined}
            size={28}
          />
          {isUpdateAvailable(updateStatus) && (
            <span className={styles.updateDot} data-testid="update-dot" />
          )}
        </span>
        <ChevronDown size={14} />
      </button>
      {open && (
        <div role="menu" className={styles.menu}>
          <div className={styles.identity}>
            <span className={styles.identityName}>{fullName}</span>
            <span className={styles.identityEmail}>{user?.email ?? placeholderEmail}</span>
          </div>
          <Divider />
          <button
            type="button"
            role="menuitem"
            className={styles.menuItem}
            onClick={() => {
              openSettings();
              setOpen(false);
            }}
          >
            <User size={15} className={styles.menuIcon} />
            {t.profileMenu.editProfile}
          </button>
          <div className={styles.versionRow}>
            <RefreshCw size={15} className={styles.menuIcon} />
            <span className={styles.versionText}>
              {t.update.currentVersionLabel(
                version ? formatVersionLabel(version, availableVersion(updateStatus)) : "…",
              )}
            </span>
            {updateStatus.kind === "available" ? (
              <button
                type="button"
                role="menuitem"
                className={joinClassNames(styles.pill, styles.pillAccent)}
                onClick={installFromMenu}
              >
                {t.update.updateToVersion(updateStatus.version)}
              </button>
            ) : (
              <button
                type="button"
                role="menuitem"
                className={styles.pill}
                onClick={() => {
                  setOpen(false);
                  showUpdateDialog("menu");
                }}
              >
                {statusText(updateStatus, t)}
              </button>
            )}
          </div>
          {block && (
            <p className={styles.guardLine} role="status">
              {block === "saveInProgress"
                ? t.update.updateBlockedBySave
                : t.update.updateBlockedByUnsavedWork}
            </p>
          )}
          <Divider />
          <button type="button" role="menuitem" className={styles.menuItem} onClick={logOut}>
            <LogOut size={15} className={styles.menuIcon} />
            {t.profileMenu.logout}
          </button>
        </div>
      )}
    </div>
  );
}
