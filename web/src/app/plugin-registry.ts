/** A plugin's tool bar button; `onClick` receives the plugin context. */
export interface PluginToolbarButton<TContext = unknown> {
  id: string;
  /** Text key of the button's label. */
  labelKey: string;
  /** The icon as SVG markup (built-in, never outside text). */
  iconSvg: string;
  onClick(context: TContext): void;
}

/** A page plugin. */
export interface Plugin<TAction = unknown, TContext = unknown> {
  id: string;
  name: string;
  toolbar?: PluginToolbarButton<TContext>;
  /** Actions the plugin adds to the action registry. */
  actions?: TAction[];
  /** Rewrites the rendered preview and print HTML. */
  transformHtml?(html: string): string;
}

/**
 * The page's plugins by id, in registration order. Registering an id again replaces
 * that plugin in its original place.
 */
export class PluginRegistry<TAction = unknown, TContext = unknown> {
  private readonly plugins = new Map<string, Plugin<TAction, TContext>>();

  register(plugin: Plugin<TAction, TContext>): void {
    this.plugins.set(plugin.id, plugin);
  }

  get(id: string): Plugin<TAction, TContext> | undefined {
    return this.plugins.get(id);
  }

  all(): Plugin<TAction, TContext>[] {
    return [...this.plugins.values()];
  }

  /** The buttons of the plugins that have one, in order. */
  toolbarButtons(): PluginToolbarButton<TContext>[] {
    return this.all().flatMap((p) => (p.toolbar ? [p.toolbar] : []));
  }

  /** Every plugin's actions, concatenated in order. */
  contributedActions(): TAction[] {
    return this.all().flatMap((p) => p.actions ?? []);
  }

  /** Applies every plugin's transform in order. */
  transformHtml(html: string): string {
    return this.all().reduce((out, p) => (p.transformHtml ? p.transformHtml(out) : out), html);
  }
}
