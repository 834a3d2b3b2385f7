object frmTarvo: TComponent
  Tag = 7
  Caption = #26356#25913'sa'#23494#30721
  Font.Name = '宋体'
  Font.Height = -12
  BorderIcons = [biSystemMenu, biMinimize]
  Ratio = 1.5E300
  Money = -12.5c
  Single = 0.25s
  When = 45000.5d
  Lines.Strings = (
    'Server Name=.'
    'Password=')
  Params = <
    item
      Name = 'p'
    end
    item [2]
    end>
  Glyph.Data = {
    0A0B0CFF}
  OnClick = btnOkClick
  object dbTarvo: TComponent
    Tag = $7FFFFFFF
  end
  inherited btnOk: TComponent [1]
    Text = 'long' +
      'er'
  end
end
