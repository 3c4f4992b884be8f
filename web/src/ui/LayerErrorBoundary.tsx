import { Component, type ReactNode } from "react";
import styles from "./LayerErrorBoundary.module.css";

type Props = {
  /** The plain text shown in the layer's place when it fails to draw. */
  message: string;
  /** A change of this (the layer's data) lets the layer try again. */
  resetKey: unknown;
  children: ReactNode;
};

/**
 * Keeps a layer over the video that fails to draw (one malformed shape, say) from taking the
 * whole window with it: the layer gives way to a message, and the rest of the window stays.
 */
export class LayerErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidUpdate(previous: Props) {
    if (this.state.failed && previous.resetKey !== this.props.resetKey) {
      this.setState({ failed: false });
    }
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" className={styles.failed}>
        {this.props.message}
      </div>
    );
  }
}
