import { Component, useEffect, useRef, type ReactNode } from "react";
import styles from "./LayerErrorBoundary.module.css";

type Props = {
  /** The plain text shown in the layer's place when it fails to draw. */
  message: string;
  /**
   * Reads the layer's data (a store hook defined once, outside any component); the failed
   * layer draws again once that data changes: an undo, say. Only read while failed, so a
   * layer that draws well costs nothing more.
   */
  useRetryKey: () => unknown;
  children: ReactNode;
};

/**
 * Keeps a layer over the video that fails to draw (one malformed shape, say) from taking the
 * whole window with it: the layer gives way to a message, and the rest of the window stays.
 * While nothing fails it renders its children as they are, adding no element and no key, so
 * the layer is never mounted again and its effects run as they would without it.
 */
export class LayerErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  private readonly retry = () => this.setState({ failed: false });

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <LayerFailed
        message={this.props.message}
        useRetryKey={this.props.useRetryKey}
        onRetry={this.retry}
      />
    );
  }
}

function LayerFailed({
  message,
  useRetryKey,
  onRetry,
}: {
  message: string;
  useRetryKey: () => unknown;
  onRetry: () => void;
}) {
  const key = useRetryKey();
  const failedWith = useRef(key);
  useEffect(() => {
    if (key !== failedWith.current) onRetry();
  }, [key, onRetry]);
  return (
    <div role="alert" className={styles.failed}>
      {message}
    </div>
  );
}
