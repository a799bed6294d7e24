// The framework's global API object. Runs at document creation, before the page's own scripts,
// and queues calls until the web channel has connected.
(function () {
  "use strict";
  if (window.__QB_SHELL__ || typeof qt === "undefined" || !qt.webChannelTransport) return;

  var pending = new Map();
  var listeners = new Map(); // event name -> Map(listener id -> handler)
  var queue = [];
  var shell = null;
  var nextCall = 1;

  function post(callId, name, argsText) {
    if (shell) shell.invoke(callId, name, argsText);
    else queue.push([callId, name, argsText]);
  }

  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var callId = String(nextCall++);
      var text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      pending.set(callId, { resolve: resolve, reject: reject });
      post(callId, String(name), text);
    });
  }

  function onReply(callId, ok, text) {
    var call = pending.get(callId);
    if (!call) return;
    pending.delete(callId);
    if (!ok) {
      call.reject(text);
      return;
    }
    var value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      call.reject("invalid answer: " + e.message);
      return;
    }
    call.resolve(value);
  }

  function onEvent(name, payloadText) {
    var handlers = listeners.get(name);
    if (!handlers || handlers.size === 0) return;
    var payload = null;
    try {
      payload = JSON.parse(payloadText);
    } catch (e) {
      return;
    }
    handlers.forEach(function (handler) {
      try {
        handler({ event: name, payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  function listen(event, handler) {
    return invoke("plugin:event|listen", { event: event }).then(function (id) {
      var handlers = listeners.get(event);
      if (!handlers) listeners.set(event, (handlers = new Map()));
      handlers.set(id, handler);
      return function unlisten() {
        handlers.delete(id);
        return invoke("plugin:event|unlisten", { event: event, id: id }).then(function () {}, function () {});
      };
    });
  }

  function dialogOptions(options) {
    return { options: options || {} };
  }

  new QWebChannel(qt.webChannelTransport, function (channel) {
    shell = channel.objects.shell;
    shell.reply.connect(onReply);
    shell.event.connect(onEvent);
    var waiting = queue;
    queue = [];
    waiting.forEach(function (m) { shell.invoke(m[0], m[1], m[2]); });
  });

  var api = {
    core: { invoke: invoke },
    event: { listen: listen },
    dialog: {
      open: function (options) { return invoke("plugin:dialog|open", dialogOptions(options)); },
      save: function (options) { return invoke("plugin:dialog|save", dialogOptions(options)); },
      message: function (message, options) {
        var o = options || {};
        return invoke("plugin:dialog|message", { message: String(message), title: o.title || null, kind: o.kind || null });
      },
    },
  };
  Object.freeze(api.core);
  Object.freeze(api.event);
  Object.freeze(api.dialog);
  Object.defineProperty(window, "__QB_SHELL__", { value: Object.freeze(api), enumerable: false, configurable: false, writable: false });
})();
