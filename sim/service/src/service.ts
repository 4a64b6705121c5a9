import { AccountStore } from './accounts/store.js';
import { MapCatalogue } from './maps/catalogue.js';
import { seedOfficialMaps } from './maps/officialCatalogue.js';
import { registerMapRpcs } from './maps/rpcs.js';
import { Sessions } from './auth/sessions.js';
import { NodeRuntime } from './node.js';
import { defaultConfig, type ServerConfig } from './qelm/config.js';
import { defaultDirectory, nodeName, type NodeDirectory } from './qelm/nodes.js';
import { ResetTokens } from './qelm/resets.js';
import { registerGames } from './games/register.js';
import type { Rules, Service as ServiceView } from './host.js';
import { Router } from './http/router.js';
import { registerAccountRpcs } from './rpc/account.js';
import { RpcTable } from './rpc/registry.js';
import { registerBasicSocketHandlers, SocketHandlerTable } from './socket/handlers.js';
import { registerRooms } from './rooms/index.js';
import { registerMatchmaker } from './matchmaker/register.js';
import { registerLobby } from './lobby/register.js';
import { registerCrowd } from './crowd/register.js';
import { RoomRegistry } from './rooms/registry.js';
import { nodeHosts, type Settings } from './settings.js';
import { registerReplayDownload } from './replays/procedures.js';
import { ReplayStore } from './replays/store.js';
import { registerStatsProcedures } from './stats/procedures.js';
import { StatsBook } from './stats/records.js';
import { registerSocial } from './social/register.js';
import { Social } from './social/social.js';
import { KeptState } from './state/kept.js';

// The stand-in game service: the state its nodes share (accounts, sessions, configuration, node
// list, reset tokens, remote procedures and socket message handlers) and the nodes themselves,
// built from the features, which see it through the interface in host.ts.
export class Service implements ServiceView {
  readonly accounts: AccountStore;
  readonly sessions: Sessions;
  readonly resets = new ResetTokens();
  readonly maps = new MapCatalogue();
  // Finished games, standings and leaderboards; kept replays.
  readonly stats = new StatsBook();
  readonly replays = new ReplayStore();
  // Remote procedures by id, and socket messages by kind; features add theirs here.
  readonly rpc = new RpcTable();
  readonly socketHandlers = new SocketHandlerTable();
  // Test-control routes of features, served beside the built-in ones (with --test-control only).
  readonly controlRoutes = new Router();
  // What features forget when the service is reset.
  readonly resetHooks: Array<() => void> = [];
  readonly social = new Social(() => this.config.linked === true);
  readonly rooms = new RoomRegistry();
  // What a restart keeps besides accounts (with --state-dir); features add their parts here.
  readonly kept: KeptState;
  readonly nodes: NodeRuntime[];
  config: ServerConfig;
  rules: Rules;
  directory: NodeDirectory = { nodes: [], relays: [] };

  private constructor(readonly settings: Settings) {
    this.accounts = new AccountStore(settings.accountsFile);
    this.kept = new KeptState(settings.stateDir);
    this.sessions = new Sessions(settings.sessionKey, this.accounts, {
      tokenSeconds: settings.tokenSeconds,
      refreshSeconds: settings.refreshSeconds,
    });
    registerAccountRpcs(this.rpc);
    registerMapRpcs(this.rpc);
    registerStatsProcedures(this.rpc);
    registerReplayDownload(this.rpc);
    registerBasicSocketHandlers(this.socketHandlers);
    registerSocial(this);
    this.nodes = nodeHosts(settings).map((host, i) => new NodeRuntime(this, nodeName(i), host, settings.port));
    this.config = defaultConfig(nodeName(0));
    this.rules = this.startRules();
    registerRooms(this, registerGames(this));
    registerMatchmaker(this);
    registerLobby(this);
    registerCrowd(this);
    if (settings.officialMaps) seedOfficialMaps(this.maps);
    this.kept.add('social', this.social);
    this.kept.add('stats', this.stats);
    this.kept.add('replays', this.replays);
    this.kept.add('maps', this.maps);
  }

  static async start(settings: Settings): Promise<Service> {
    const service = new Service(settings);
    service.kept.restore();
    try {
      for (const node of service.nodes) await node.listen();
    } catch (error) {
      await service.close();
      throw error;
    }
    service.directory = service.defaultDirectory();
    return service;
  }

  isOnline(userId: string): boolean {
    return this.nodes.some((node) => node.sockets.ofUser(userId).length > 0);
  }

  // Back to a fresh start: no accounts, sessions, sockets, faults, reset tokens, games or replays,
  // and the default configuration, node list, token lifetimes and rules.
  reset(): void {
    for (const node of this.nodes) {
      node.faults.clear();
      node.sockets.drop({ code: 1001, reason: 'service reset' });
    }
    this.accounts.clear();
    this.sessions.reset();
    this.resets.clear();
    this.maps.clear();
    if (this.settings.officialMaps) seedOfficialMaps(this.maps);
    for (const hook of this.resetHooks) hook();
    this.stats.clear();
    this.replays.clear();
    this.social.clear();
    this.config = defaultConfig(nodeName(0));
    this.rules = this.startRules();
    this.directory = this.defaultDirectory();
  }

  async close(): Promise<void> {
    await Promise.all(this.nodes.map((node) => node.close()));
    this.kept.close();
  }

  private startRules(): Rules {
    return { authAnswers: this.settings.authAnswers, singleSocket: this.settings.singleSocket };
  }

  private defaultDirectory(): NodeDirectory {
    return defaultDirectory(this.nodes.map((node) => node.url));
  }
}
