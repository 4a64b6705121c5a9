import { Service } from './service.js';
import { parseSettings, usage } from './settings.js';

async function main(): Promise<void> {
  let parsed;
  try {
    parsed = parseSettings(process.argv.slice(2));
  } catch (error) {
    console.error(`${(error as Error).message}\n${usage}`);
    process.exit(2);
  }
  if (parsed.help) {
    console.log(usage);
    return;
  }
  const service = await Service.start(parsed.settings);
  for (const node of service.nodes) console.log(`node ${node.name} listening on ${node.url}`);
  if (parsed.settings.testControl) console.log('test control enabled under /__test/');
  console.log('service ready');
  const stop = (): void => {
    void service.close().then(() => process.exit(0));
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

main().catch((error: unknown) => {
  console.error('service failed to start:', error);
  process.exit(1);
});
