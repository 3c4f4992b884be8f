import { useState } from "react";
import engineImageUrl from "../assets/tacto-engine-reference.jpg";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import { useEnginePromoStore } from "./frameStores";
import { Modal } from "../ui/Modal";
import { requestEngineAccessMail } from "../base/supportMail";
import styles from "./EnginePromoDialog.module.css";

export function EnginePromoDialog() {
  const isOpen = useEnginePromoStore((s) => s.isOpen);
  // The panel mounts anew at every opening, so no error line of an earlier opening stays.
  return isOpen ? <EnginePromoPanel /> : null;
}

function EnginePromoPanel() {
  const close = useEnginePromoStore((s) => s.close);
  const t = useDictionary();
  const [failed, setFailed] = useState(false);

  const contact = async () => {
    setFailed(false);
    try {
      await requestEngineAccessMail();
    } catch {
      setFailed(true);
    }
  };
  const capabilities = [
    [t.tacto.capability1Title, t.tacto.capability1Body],
    [t.tacto.capability2Title, t.tacto.capability2Body],
    [t.tacto.capability3Title, t.tacto.capability3Body],
    [t.tacto.capability4Title, t.tacto.capability4Body],
  ];

  return (
    <Modal
      title={t.tacto.title}
      titleClassName={styles.title}
      subtitle={t.tacto.subtitle}
      closeLabel={t.tacto.closeAria}
      onClose={close}
      panelClassName={styles.panel}
    >
      <div className={styles.body}>
        <div className={styles.left}>
          <img src={engineImageUrl} alt={t.tacto.imageAlt} className={styles.image} />
          <p className={styles.intro}>{t.tacto.intro}</p>
        </div>
        <div className={styles.right}>
          <h3 className={styles.heading}>{t.tacto.capabilitiesHeading}</h3>
          {capabilities.map(([title, body]) => (
            <div key={title} className={styles.capability}>
              <div className={styles.capabilityTitle}>{title}</div>
              <div className={styles.capabilityBody}>{body}</div>
            </div>
          ))}
          <p className={styles.note}>{t.tacto.accessNote}</p>
          <div className={styles.actions}>
            <Button variant="primary" onClick={() => void contact()}>
              {t.tacto.contactUs}
            </Button>
            {failed && <span className={styles.error}>{t.tacto.contactError}</span>}
          </div>
        </div>
      </div>
    </Modal>
  );
}
