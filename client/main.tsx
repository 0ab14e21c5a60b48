import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@assets/styles/app.css';
import { installStartGuards } from './desktop/startGuards';
import { RootView } from './core/shell/RootView';
import './servers/registerServerViews';
import './desktop/registerDesktopServices';
import './social/friends/register';
import './voice/register';
import './social/conversations/register';
import './social/notifications/register';
import './social/profile/register';
import { registerChannelChat } from './messaging/registerChannelChat';
import { wireRealtimeIntoSession } from './core/realtime';
import { markStartup } from './core/startup/startupMarks';

markStartup('entry');

installStartGuards();
registerChannelChat();
wireRealtimeIntoSession();

const container = document.getElementById('root');
if (!container) throw new Error('[app] missing #root element');
createRoot(container).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
