import { useDictionary } from "../i18n";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/Button";
import { useSecureShareInfoPopupStore } from "./secureShareInfoPopupStore";
import styles from "./ShareDialog.module.css";

/** Tells once that a link share goes on in the background. */
export function SecureShareInfoPopup() {
  const t = useDictionary();
  const { visible, dontShowAgain, dismiss, setDontShowAgain } = useSecureShareInfoPopupStore();
  if (!visible) return null;
  return (
    <Modal title={t.secureShare.infoPopupTitle} closeLabel={t.common.close} onClose={dismiss}>
      <div className={styles.body}>
        <p>{t.secureShare.infoPopupBody}</p>
        <label className={styles.row}>
          <input
            type="checkbox"
            checked={dontShowAgain}
            onChange={(event) => setDontShowAgain(event.target.checked)}
          />
          {t.secureShare.infoPopupDontShowAgain}
        </label>
        <div className={styles.footer}>
          <span />
          <Button variant="primary" onClick={dismiss}>
            {t.secureShare.infoPopupGotIt}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
